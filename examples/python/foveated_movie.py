"""A gaze-contingent experiment in Python: a movie played in a pygame window, foveated around the
mouse pointer, or around the gaze of an eye tracker sent with lumora.GazeClient (--listen: the
bridges in this folder connect here as they would to lumora). Escape or closing the window ends it;
then it prints its frame timing.

    PYTHONPATH=build/release/python /usr/bin/python3 examples/python/foveated_movie.py \\
        demo/movie.luv demo/map.bmp
    ... foveated_movie.py demo/movie.luv demo/map.bmp --listen 7480 &
    PYTHONPATH=build/release/python /usr/bin/python3 examples/python/bridge_callback.py
"""

import argparse
import os
import socket
import struct
import sys
import threading
import time

os.environ.setdefault("PYGAME_HIDE_SUPPORT_PROMPT", "1")
import numpy as np  # noqa: E402
import pygame  # noqa: E402

import lumora  # noqa: E402
from lumora.timing import spread  # noqa: E402


class GazeReceiver:
    """Takes one GazeClient's samples (8 bytes: x, y as 32-bit big-endian) on a thread; `newest` is
    the last whole sample, None before the first."""

    def __init__(self, port):
        self.newest = None
        self._server = socket.create_server(("127.0.0.1", port))
        threading.Thread(target=self._receive, daemon=True).start()

    def _receive(self):
        connection, _ = self._server.accept()
        pending = b""
        with connection:
            while True:
                data = connection.recv(4096)
                if not data:
                    return
                pending += data
                whole = len(pending) - len(pending) % 8
                if whole:
                    self.newest = struct.unpack(">ii", pending[whole - 8:whole])
                    pending = pending[whole:]


def percentiles(values):
    """Nearest-rank median and 95th percentile, and the maximum."""
    if not values:
        return "none"
    median, p95, maximum = spread(values)
    return f"median {median:.2f} ms, 95th percentile {p95:.2f} ms, maximum {maximum:.2f} ms"


def main():
    parser = argparse.ArgumentParser(description="A movie foveated around the mouse or a tracker's gaze.")
    parser.add_argument("movie", help="a LUV file or any movie lumora reads")
    parser.add_argument("map", help="the resolution map, an 8-bit greyscale BMP")
    parser.add_argument("--listen", type=int, metavar="PORT", help="take the gaze from a GazeClient on PORT")
    parser.add_argument("--criterion", type=float, default=0.5)
    parser.add_argument("--threads", type=int)
    parser.add_argument("--rate", type=float, help="frames per second (default: the movie's, or 30)")
    parser.add_argument("--frames", type=int, help="stop after this many frames")
    options = parser.parse_args()

    movie = lumora.Movie(options.movie, form="rgb")
    width, height = movie.size
    foveator = lumora.Foveator(options.map, width, height, criterion=options.criterion, threads=options.threads,
                               movie_frames=len(movie))
    receiver = GazeReceiver(options.listen) if options.listen else None
    rate = options.rate or movie.frame_rate or 30.0

    pygame.display.init()  # the window and its events only: no sound
    screen = pygame.display.set_mode((width, height))
    pygame.display.set_caption(f"lumora: {os.path.basename(options.movie)}")
    clock = pygame.time.Clock()
    out = np.empty((height, width, 3), np.uint8)
    work_ms, intervals_ms = [], []
    shown, last_flip, running = 0, None, True
    while running:
        for frame in movie:  # one pass; the movie starts again until Escape
            for event in pygame.event.get():
                if event.type == pygame.QUIT or (event.type == pygame.KEYDOWN and event.key == pygame.K_ESCAPE):
                    running = False
            if not running or (options.frames and shown >= options.frames):
                running = False
                break
            if receiver is not None:
                gaze = receiver.newest or (width // 2, height // 2)
            else:
                gaze = pygame.mouse.get_pos()
            start = time.perf_counter()
            foveator.foveate(frame, gaze, out=out)
            work_ms.append(1000 * (time.perf_counter() - start))
            pygame.surfarray.blit_array(screen, out.swapaxes(0, 1))
            pygame.display.flip()
            now = time.perf_counter()
            if last_flip is not None:
                intervals_ms.append(1000 * (now - last_flip))
            last_flip = now
            shown += 1
            clock.tick(rate)
    pygame.quit()

    period = 1000 / rate
    late = sum(1 for interval in intervals_ms if interval > 1.5 * period)
    print(f"{shown} frames of {width} x {height} at {rate:g} frames per second, {foveator.threads} threads")
    print(f"foveate: {percentiles(work_ms)}")
    print(f"frame intervals: {percentiles(intervals_ms)}; {late} longer than 1.5 periods")
    print(f"{foveator.bits_per_pixel:.4f} bits/pixel")
    return 0


if __name__ == "__main__":
    sys.exit(main())
