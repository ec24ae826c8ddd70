"""Foveator.foveate on a 1080p frame from Python, beside the C++ frame benchmark's figure.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_foveate.py [--build build/release]

The set-up is the C++ Frame benchmark's: random colour frames (three distinct ones, taken in turn),
5 pyramid levels, a `mapgen --kind normal --degrees 80` map twice the frame's size, a gaze that
moves every frame. Timed on the wall clock, median of the frames after a warm-up: the RGB form
(RGB to planes, the engine, planes to RGB), the planes form (the engine and the copy out), each on
one thread and on the default threads. Then it runs lumora-bench's Frame/1920/1080 cases (the
engine and the conversion into 4-byte pixels) when that program is built.
"""

import argparse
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
        for threads in sorted({1, default_threads}):
            foveator = lumora.Foveator(str(map_file), WIDTH, HEIGHT, pyramid_levels=5, threads=threads)
            rgb_ms = time_frames(foveator, rgb, options.frames)
            planes_ms = time_frames(foveator, planes, options.frames)
            print(f"  {threads} thread{'s' if threads > 1 else ''}: RGB {rgb_ms:7.2f} ms, planes {planes_ms:7.2f} ms")

    bench = build / "lumora-bench"
    if bench.exists():
        print("lumora-bench (C++), the engine and the conversion into 4-byte pixels:")
        result = subprocess.run([str(bench), "--benchmark_filter=^Frame/1920/1080", "--benchmark_min_time=1"],
                                capture_output=True, text=True)
        for line in result.stdout.splitlines():
            if line.startswith("Frame/"):
                print("  " + line)
    else:
        print(f"({bench} is not built: no C++ figure beside these)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
