#!/usr/bin/env python3
"""A TCP fixation client for Lumora (fixation_src network).

Lumora waits for one client on fixation_src_network_port, which sends fixations x and y in movie
pixels as two 32-bit signed big-endian integers, back to back, with no framing; it never answers.
Each frame uses the newest fixation received, waiting for one when none is new. Closing the
connection ends Lumora's run.

The fixations come from a file of lines "x y [pupil]" (the pupil is ignored, lines without two
numbers are skipped), or from a smooth scripted path over a movie of the given size.

    fixation_client.py --port 7480 --file fixations.txt --rate 30
    fixation_client.py --host 192.168.1.20 --path --movie 320x240 --rate 60 --count 600

Python standard library only.
"""

import argparse
import math
import socket
import struct
import sys
import time

INT32_MIN, INT32_MAX = -(2 ** 31), 2 ** 31 - 1


def file_fixations(path, loop):
    pairs = []
    with open(path, encoding="ascii", errors="replace") as lines:
        for line in lines:
            numbers = []
            for word in line.split()[:2]:
                try:
                    numbers.append(int(word))
                except ValueError:
                    break
            if len(numbers) == 2:
                pairs.append((numbers[0], numbers[1]))
    if not pairs:
        raise SystemExit(f"{path}: no line with two whole numbers")
    while True:
        yield from pairs
        if not loop:
            return


def path_fixations(width, height, rate):
    """A Lissajous figure around the movie's centre, 11 s across and 7 s down."""
    frame = 0
    while True:
        t = frame / rate
        x = width / 2 + 0.35 * width * math.sin(2 * math.pi * t / 11)
        y = height / 2 + 0.35 * height * math.sin(2 * math.pi * t / 7 + math.pi / 4)
        yield int(x), int(y)
        frame += 1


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
    parser.add_argument("--host", default="127.0.0.1", help="Lumora's address (default 127.0.0.1)")
    parser.add_argument("--port", type=int, default=7480, help="fixation_src_network_port (default 7480)")
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--file", help="lines of x y [pupil], in movie pixels")
    source.add_argument("--path", action="store_true", help="a smooth scripted path")
    parser.add_argument("--movie", type=movie_size, default=(320, 240), help="movie size for --path (default 320x240)")
    parser.add_argument("--rate", type=float, default=30.0, help="fixations per second (default 30)")
    parser.add_argument("--count", type=int, help="stop after this many fixations")
    parser.add_argument("--loop", action="store_true", help="with --file: start again at the top")
    parser.add_argument("--connect-timeout", type=float, default=10.0,
                        help="seconds to keep trying to connect (default 10)")
    args = parser.parse_args()
    if args.rate <= 0:
        parser.error("--rate must be positive")

    if args.file:
        fixations = file_fixations(args.file, args.loop)
    else:
        fixations = path_fixations(args.movie[0], args.movie[1], args.rate)

    give_up = time.monotonic() + args.connect_timeout
    while True:
        try:
            connection = socket.create_connection((args.host, args.port), timeout=args.connect_timeout)
            break
        except OSError as error:
            if time.monotonic() >= give_up:
                print(f"Could not connect to {args.host}:{args.port}: {error}", file=sys.stderr)
                return 1
            time.sleep(0.1)

    period = 1.0 / args.rate
    next_time = time.monotonic()
    sent = 0
    with connection:
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        for x, y in fixations:
            if args.count is not None and sent >= args.count:
                break
            x = min(max(x, INT32_MIN), INT32_MAX)
            y = min(max(y, INT32_MIN), INT32_MAX)
            try:
                connection.sendall(struct.pack(">ii", x, y))
            except OSError as error:
                print(f"Lumora closed the connection: {error}", file=sys.stderr)
                return 1
            sent += 1
            next_time += period
            delay = next_time - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            else:
                next_time = time.monotonic()
    return 0


if __name__ == "__main__":
    sys.exit(main())
