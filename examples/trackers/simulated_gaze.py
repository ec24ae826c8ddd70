"""What the simulated trackers share: the gaze path, the schedule of samples and of outages.

A path is given in fractions of the screen, origin at its top left; each tracker converts it into its
own protocol's units. Every sample carries its send time on CLOCK_MONOTONIC (Python's
time.monotonic) as the tracker's own clock, so that a run's timing record (tracker_time) can be set
beside the path."""

import argparse
import math
import sys
import time


def add_arguments(parser):
    parser.add_argument("--rate", type=float, default=120.0, help="samples per second (default 120)")
    parser.add_argument("--duration", type=float, default=0.0,
                        help="seconds to send, then exit (default: until interrupted)")
    parser.add_argument("--period", type=float, default=4.0,
                        help="seconds per turn of the circular path (default 4)")
    parser.add_argument("--fixed", metavar="X,Y",
                        help="send one point, fractions of the screen (origin top left), instead of the circle")
    parser.add_argument("--invalid-every", type=int, default=0, metavar="N",
                        help="make every Nth sample invalid (no gaze, or low confidence), at the point 0.1,0.9")
    # Outages count from the first client (its first request or connection; for LSL, the start), so
    # that a program that takes long to start still sees the tracker before the outage.
    parser.add_argument("--silence", metavar="AT,SECONDS",
                        help="AT seconds after the first client came, send nothing for SECONDS, keeping the "
                             "connection")
    parser.add_argument("--drop", metavar="AT,SECONDS",
                        help="AT seconds after the first client came, close every connection and stop listening; "
                             "back after SECONDS")
    parser.add_argument("--vanish", type=float, metavar="AT",
                        help="AT seconds after the first client came, close everything and exit: a tracker that "
                             "never comes back")
    parser.add_argument("--quiet", action="store_true", help="print nothing but errors")


def pair(text, what):
    try:
        first, second = (float(v) for v in text.split(","))
    except ValueError:
        sys.exit(f"{what} takes two numbers A,B, not {text!r}")
    return first, second


INVALID_POINT = (0.1, 0.9)


class Schedule:
    """Says, sample by sample, when to send, where the gaze is, and what outage is due."""

    def __init__(self, args):
        if args.rate <= 0:
            sys.exit("--rate must be above 0")
        self.args = args
        self.fixed = pair(args.fixed, "--fixed") if args.fixed else None
        self.silence = pair(args.silence, "--silence") if args.silence else None
        self.drop = pair(args.drop, "--drop") if args.drop else None
        self.start = time.monotonic()
        self.client_since = None
        self.count = 0
        self.next = self.start

    def say(self, text):
        if not self.args.quiet:
            print(text, flush=True)

    def elapsed(self):
        return time.monotonic() - self.start

    def client_came(self):
        """Marks the first client's arrival, from which the outages count."""
        if self.client_since is None:
            self.client_since = time.monotonic()

    def since_client(self):
        return -1.0 if self.client_since is None else time.monotonic() - self.client_since

    def point(self, now):
        """The path's point at monotonic time `now`: fractions of the screen, origin top left."""
        if self.fixed:
            return self.fixed
        angle = 2.0 * math.pi * now / self.args.period
        return 0.5 + 0.3 * math.cos(angle), 0.5 + 0.3 * math.sin(angle)

    def wait_for_next(self):
        """Sleeps until the next sample is due; returns False when the run is over."""
        self.next += 1.0 / self.args.rate
        delay = self.next - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        elif delay < -0.05:
            self.next = time.monotonic()  # fell behind (a busy machine): no burst to catch up
        return not (self.args.duration and self.elapsed() >= self.args.duration)

    def next_sample(self):
        """(monotonic time, x, y, valid) of the sample due now."""
        self.count += 1
        now = time.monotonic()
        invalid = self.args.invalid_every and self.count % self.args.invalid_every == 0
        x, y = INVALID_POINT if invalid else self.point(now)
        return now, x, y, not invalid

    def silent_now(self):
        return bool(self.silence) and self.silence[0] <= self.since_client() < self.silence[0] + self.silence[1]

    def outage_due(self):
        """'drop' (seconds) or 'vanish' once, when its time has come; None otherwise."""
        if self.drop and self.since_client() >= self.drop[0]:
            seconds = self.drop[1]
            self.drop = None
            return "drop", seconds
        if self.args.vanish is not None and self.since_client() >= self.args.vanish:
            return "vanish", 0.0
        return None


def parser(description):
    result = argparse.ArgumentParser(description=description)
    add_arguments(result)
    return result
