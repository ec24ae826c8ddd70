#!/usr/bin/env python3
"""Writes a fixation file for Lumora (fixation_src file) the way Lumora reads it.

Lumora reads the file once per frame under a shared fcntl lock over bytes 0 to 0xFFFFFFFF, taking
the next line that holds two or three whole numbers (x, y and an optional pupil diameter, in movie
pixels) from where its previous read stopped, and going back to the top when it runs out. So a
writer takes an exclusive fcntl lock over the same range for every update, and either

  * rewrites a single line of fixed width, which Lumora then reads afresh every frame
    (the default; the width stays fixed because Lumora goes on from where it stopped), or
  * writes a list of lines once (--once), which Lumora plays back one line per frame.

    fixation_writer.py fixations.txt --path --movie 320x240 --rate 60
    fixation_writer.py fixations.txt --from recorded.txt --rate 30
    fixation_writer.py fixations.txt --from recorded.txt --once

Lumora gives up on a frame when it can't get its lock within a second, so hold the lock only while
writing. Python standard library only.
"""

import argparse
import fcntl
import math
import os
import sys
import time

LOCK_LENGTH = 0xFFFFFFFF


def line_of(x, y, pupil):
    # The fixation log's own layout: three numbers in fields 6 wide.
    return f"{x:6d}{y:6d}{pupil:6d}\n"


def recorded_fixations(path):
    with open(path, encoding="ascii", errors="replace") as lines:
        for line in lines:
            numbers = []
            for word in line.split()[:3]:
                try:
                    numbers.append(int(word))
                except ValueError:
                    break
            if len(numbers) >= 2:
                yield numbers[0], numbers[1], numbers[2] if len(numbers) == 3 else 1


def path_fixations(width, height, rate, pupil):
    """A Lissajous figure around the movie's centre, 11 s across and 7 s down."""
    frame = 0
    while True:
        t = frame / rate
        x = width / 2 + 0.35 * width * math.sin(2 * math.pi * t / 11)
        y = height / 2 + 0.35 * height * math.sin(2 * math.pi * t / 7 + math.pi / 4)
        yield int(x), int(y), pupil
        frame += 1


def replace_contents(descriptor, text):
    """Replaces the whole file under the exclusive lock, so a reader never sees half of it."""
    fcntl.lockf(descriptor, fcntl.LOCK_EX, LOCK_LENGTH, 0, os.SEEK_SET)
    try:
        os.ftruncate(descriptor, 0)
        data = text.encode("ascii")
        written = 0
        while written < len(data):
            written += os.pwrite(descriptor, data[written:], written)
    finally:
        fcntl.lockf(descriptor, fcntl.LOCK_UN, LOCK_LENGTH, 0, os.SEEK_SET)


def movie_size(text):
    try:
        width, height = (int(part) for part in text.lower().split("x"))
    except ValueError:
        raise argparse.ArgumentTypeError("expected WIDTHxHEIGHT, for example 320x240")
    if width <= 0 or height <= 0:
        raise argparse.ArgumentTypeError("width and height must be positive")
    return width, height


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("fixation_file", help="the file named by fixation_src_filename")
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--from", dest="recorded", help="lines of x y [pupil] to write")
    source.add_argument("--path", action="store_true", help="a smooth scripted path")
    parser.add_argument("--movie", type=movie_size, default=(320, 240), help="movie size for --path (default 320x240)")
    parser.add_argument("--pupil", type=int, default=1, help="pupil value for --path (default 1)")
    parser.add_argument("--rate", type=float, default=30.0, help="updates per second (default 30)")
    parser.add_argument("--count", type=int, help="stop after this many updates")
    parser.add_argument("--once", action="store_true", help="write all the lines of --from at once and stop")
    args = parser.parse_args()
    if args.rate <= 0:
        parser.error("--rate must be positive")
    if args.once and not args.recorded:
        parser.error("--once needs --from")

    if args.recorded:
        fixations = recorded_fixations(args.recorded)
    else:
        fixations = path_fixations(args.movie[0], args.movie[1], args.rate, args.pupil)

    # No O_TRUNC here: the file is emptied only under the lock.
    descriptor = os.open(args.fixation_file, os.O_WRONLY | os.O_CREAT | os.O_CLOEXEC, 0o644)
    try:
        if args.once:
            replace_contents(descriptor, "".join(line_of(*fixation) for fixation in fixations))
            return 0
        period = 1.0 / args.rate
        next_time = time.monotonic()
        for count, fixation in enumerate(fixations):
            if args.count is not None and count >= args.count:
                break
            replace_contents(descriptor, line_of(*fixation))
            next_time += period
            delay = next_time - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            else:
                next_time = time.monotonic()
    except KeyboardInterrupt:
        pass
    finally:
        os.close(descriptor)
    return 0


if __name__ == "__main__":
    sys.exit(main())
