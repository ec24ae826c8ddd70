"""Foveator.foveate on a 1080p frame from Python, beside the C++ frame benchmark's figure.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_foveate.py [--build build/release]

The set-up is the C++ Frame benchmark's: random colour frames (three distinct ones, taken in turn),
5 pyramid levels, a `mapgen --kind normal --degrees 80` map twice the frame's size, a gaze that
moves every frame. Timed on the wall clock, median of the frames after a warm-up: the RGB form
(RGB to planes, the engine, planes to RGB), the planes form (the engine and the copy out), each on
one thread and on the default threads. In turn with them, round after round, lumora-bench's
RGB-to-planes cases and its Frame/1920/1080 cases (the engine and the conversion into 4-byte
pixels), each on as many threads, when that program is built. Then the medians over the rounds and
the ratio of the RGB form to the C++ route of the same frame.
"""

import argparse
import json
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

import lumora

WIDTH, HEIGHT = 1920, 1080


def time_frames(foveator, frames, frame_count):
    outs = None
    times = []
    for n in range(frame_count + 3):
        frame = frames[n % len(frames)]
        if outs is None:
            outs = foveator.foveate(frame, (WIDTH // 2, HEIGHT // 2))
        gaze = (WIDTH // 2 + (n * 37) % 400 - 200, HEIGHT // 2 + (n * 23) % 300 - 150)
        start = time.perf_counter()
        foveator.foveate(frame, gaze, out=outs)
        if n >= 3:
            times.append(1000 * (time.perf_counter() - start))
    return statistics.median(times)


def cpp_times(bench):
    """One run of lumora-bench's Frame and RGB-to-planes cases at 1080p: name -> ms (wall clock)."""
    with tempfile.TemporaryDirectory() as folder:
        out = Path(folder) / "bench.json"
        subprocess.run([str(bench), f"--benchmark_filter=^(Frame|BM_RgbToYuv)/{WIDTH}/{HEIGHT}/",
                        "--benchmark_min_time=0.5", f"--benchmark_out={out}", "--benchmark_out_format=json"],
                       capture_output=True, text=True, check=True)
        cases = json.loads(out.read_text())["benchmarks"]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    return {case["name"]: case["real_time"] * scale[case["time_unit"]] for case in cases
            if case.get("run_type", "iteration") == "iteration"}


def cpp_case(times, kind, threads):
    return next((t for name, t in times.items() if name.startswith(f"{kind}/{WIDTH}/{HEIGHT}/{threads}/")), None)


def python_round(map_file, frames):
    """The Python cases of one round, in this process: {"RGB": {threads: ms}, "planes": {threads: ms}}."""
    rng = np.random.default_rng(1)
    rgb = [rng.integers(0, 256, (HEIGHT, WIDTH, 3), np.uint8) for _ in range(3)]
    planes = [(rng.integers(0, 256, (HEIGHT, WIDTH), np.uint8),
               rng.integers(0, 256, (HEIGHT // 2, WIDTH // 2), np.uint8),
               rng.integers(0, 256, (HEIGHT // 2, WIDTH // 2), np.uint8)) for _ in range(3)]
    default_threads = lumora.Foveator(str(map_file), 16, 16).threads
    result = {"RGB": {}, "planes": {}}
    for threads in sorted({1, default_threads}):
        foveator = lumora.Foveator(str(map_file), WIDTH, HEIGHT, pyramid_levels=5, threads=threads)
        result["RGB"][threads] = time_frames(foveator, rgb, frames)
        result["planes"][threads] = time_frames(foveator, planes, frames)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build/release", help="the build tree with mapgen and lumora-bench")
    parser.add_argument("--frames", type=int, default=40, help="timed frames per case and round (default 40)")
    parser.add_argument("--rounds", type=int, default=3,
                        help="rounds of the Python cases and the C++ ones taken in turn (default 3); medians over them")
    parser.add_argument("--one-round", metavar="MAP", help=argparse.SUPPRESS)
    options = parser.parse_args()
    if options.one_round:
        print(json.dumps(python_round(options.one_round, options.frames)))
        return 0
    build = Path(options.build)
    bench = build / "lumora-bench"
    rounds = max(1, options.rounds)

    # Python's figures and C++'s are taken in turn, round after round, each round in processes of
    # its own: on a shared or virtual machine the pace drifts over a run and differs from one
    # process to the next, so both sides get the same chances.
    python = {}  # (form, threads) -> [ms per round]
    cpp = {}  # (kind, threads) -> [ms per round]
    thread_counts = set()
    with tempfile.TemporaryDirectory() as folder:
        map_file = Path(folder) / "map.bmp"
        subprocess.run([str(build / "mapgen"), str(map_file), "--size", f"{2 * WIDTH}x{2 * HEIGHT}", "--kind",
                        "normal", "--degrees", "80"], check=True, stdout=subprocess.DEVNULL)
        for _ in range(rounds):
            measured = subprocess.run([sys.executable, __file__, "--one-round", str(map_file), "--frames",
                                       str(options.frames)], capture_output=True, text=True, check=True)
            for form, by_threads in json.loads(measured.stdout).items():
                for threads, ms in by_threads.items():
                    thread_counts.add(int(threads))
                    python.setdefault((form, int(threads)), []).append(ms)
            if bench.exists():
                times = cpp_times(bench)
                for threads in thread_counts:
                    for kind in ("Frame", "BM_RgbToYuv"):
                        found = cpp_case(times, kind, threads)
                        if found is not None:
                            cpp.setdefault((kind, threads), []).append(found)
    thread_counts = sorted(thread_counts)

    print(f"Foveator.foveate, {WIDTH} x {HEIGHT}, 5 levels, medians of {options.frames} frames, "
          f"median of {rounds} round{'s' if rounds > 1 else ''}:")
    for threads in thread_counts:
        print(f"  {threads} thread{'s' if threads > 1 else ''}: RGB {statistics.median(python['RGB', threads]):7.2f} ms, "
              f"planes {statistics.median(python['planes', threads]):7.2f} ms")
    if not bench.exists():
        print(f"({bench} is not built: no C++ figure beside these)")
        return 0
    print("lumora-bench (C++) in the same rounds: RGB to planes, and the frame (the engine and the conversion into "
          "4-byte pixels):")
    for threads in thread_counts:
        if ("Frame", threads) not in cpp or ("BM_RgbToYuv", threads) not in cpp:
            continue
        frame = statistics.median(cpp["Frame", threads])
        rgb_to_yuv = statistics.median(cpp["BM_RgbToYuv", threads])
        together = frame + rgb_to_yuv
        rgb_ms = statistics.median(python["RGB", threads])
        print(f"  {threads} thread{'s' if threads > 1 else ''}: RGB to planes {rgb_to_yuv:7.2f} ms, frame {frame:7.2f} ms, "
              f"together {together:7.2f} ms; Python's RGB form / that = {rgb_ms / together:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
