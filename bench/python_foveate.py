"""Foveator.foveate on a 1080p frame from Python, beside the C++ frame benchmark's figure.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_foveate.py [--build build/release]

The set-up is the C++ Frame benchmark's: random colour frames (three distinct ones, taken in turn),
5 pyramid levels, a `mapgen --kind normal --degrees 80` map twice the frame's size, a gaze that
moves every frame. Timed on the wall clock, median of the frames after a warm-up: the RGB form
(RGB to planes, the engine, planes to RGB), the planes form (the engine and the copy out), each on
one thread and on the default threads. Then, in the same run, lumora-bench's RGB-to-planes case and
its Frame/1920/1080 cases (the engine and the conversion into 4-byte pixels) when that program is
built, and the ratio of the RGB form to the C++ route of the same frame.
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build/release", help="the build tree with mapgen and lumora-bench")
    parser.add_argument("--frames", type=int, default=40, help="timed frames per case (default 40)")
    options = parser.parse_args()
    build = Path(options.build)

    with tempfile.TemporaryDirectory() as folder:
        map_file = Path(folder) / "map.bmp"
        subprocess.run([str(build / "mapgen"), str(map_file), "--size", f"{2 * WIDTH}x{2 * HEIGHT}", "--kind",
                        "normal", "--degrees", "80"], check=True, stdout=subprocess.DEVNULL)
        rng = np.random.default_rng(1)
        rgb = [rng.integers(0, 256, (HEIGHT, WIDTH, 3), np.uint8) for _ in range(3)]
        planes = [(rng.integers(0, 256, (HEIGHT, WIDTH), np.uint8),
                   rng.integers(0, 256, (HEIGHT // 2, WIDTH // 2), np.uint8),
                   rng.integers(0, 256, (HEIGHT // 2, WIDTH // 2), np.uint8)) for _ in range(3)]
        default_threads = lumora.Foveator(str(map_file), 16, 16).threads
        print(f"Foveator.foveate, {WIDTH} x {HEIGHT}, 5 levels, median of {options.frames} frames:")
        rgb_times = {}
        for threads in sorted({1, default_threads}):
            foveator = lumora.Foveator(str(map_file), WIDTH, HEIGHT, pyramid_levels=5, threads=threads)
            rgb_ms = time_frames(foveator, rgb, options.frames)
            rgb_times[threads] = rgb_ms
            planes_ms = time_frames(foveator, planes, options.frames)
            print(f"  {threads} thread{'s' if threads > 1 else ''}: RGB {rgb_ms:7.2f} ms, planes {planes_ms:7.2f} ms")

    bench = build / "lumora-bench"
    if not bench.exists():
        print(f"({bench} is not built: no C++ figure beside these)")
        return 0
    # The C++ route of an RGB frame in the same run: RGB to planes, then the frame benchmark (the
    # engine and the conversion into pixels).
    with tempfile.TemporaryDirectory() as folder:
        out = Path(folder) / "bench.json"
        subprocess.run([str(bench), f"--benchmark_filter=^(Frame/{WIDTH}/{HEIGHT}/|BM_RgbToYuv/{WIDTH}/{HEIGHT}$)",
                        "--benchmark_min_time=1", f"--benchmark_out={out}", "--benchmark_out_format=json"],
                       capture_output=True, text=True, check=True)
        cases = json.loads(out.read_text())["benchmarks"]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    times = {case["name"]: case["real_time"] * scale[case["time_unit"]] for case in cases
             if case.get("run_type", "iteration") == "iteration"}
    rgb_to_yuv = times.get(f"BM_RgbToYuv/{WIDTH}/{HEIGHT}")
    print("lumora-bench (C++) in the same run: RGB to planes, and the frame (the engine and the conversion into "
          "4-byte pixels):")
    if rgb_to_yuv is not None:
        print(f"  RGB to planes {rgb_to_yuv:7.2f} ms")
    for threads, rgb_ms in rgb_times.items():
        frame = next((t for name, t in times.items() if name.startswith(f"Frame/{WIDTH}/{HEIGHT}/{threads}")), None)
        if frame is None or rgb_to_yuv is None:
            continue
        cpp = frame + rgb_to_yuv
        print(f"  {threads} thread{'s' if threads > 1 else ''}: frame {frame:7.2f} ms, with RGB to planes {cpp:7.2f} ms; "
              f"Python's RGB form / that = {rgb_ms / cpp:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
