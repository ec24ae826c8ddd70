#!/usr/bin/python3
"""A simulated LSL gaze stream for a dry run of `lumora --gaze lsl://type=Gaze` without a tracker and
without liblsl: it writes the feed file of the stand-in library that the build makes
(build/<preset>/lib/liblumora_lsl_standin.so), which lumora then loads in liblsl's place:

    examples/trackers/lsl_tracker.py gaze.feed --screen 1920x1080 --rate 120 &
    LUMORA_LSL_STANDIN_FEED=gaze.feed build/release/lumora \\
        --gaze 'lsl://type=Gaze?library=build/release/lib/liblumora_lsl_standin.so' run.lmr

Each sample is the stamp (time.monotonic()) and three channels: x, y (screen pixels, or fractions
with --units fraction) and a pupil size; --x-channel moves x and y (x, then y) among them. An
invalid sample has NaN in x and y. A drop removes the feed file and writes a new one when the stream
is back."""

import math
import os
import time

import simulated_gaze


def main():
    parser = simulated_gaze.parser(__doc__.split("\n\n")[0])
    parser.add_argument("feed", help="the feed file to write")
    parser.add_argument("--name", default="SimulatedGaze", help="the stream's name (default SimulatedGaze)")
    parser.add_argument("--type", default="Gaze", help="the stream's type (default Gaze)")
    parser.add_argument("--units", choices=("pixels", "fraction"), default="pixels")
    parser.add_argument("--screen", default="1920x1080", help="WxH for pixels (default 1920x1080)")
    parser.add_argument("--x-channel", type=int, choices=(0, 1), default=0,
                        help="channel of x, y following it (default 0); the other holds the pupil")
    args = parser.parse_args()
    width, height = (int(v) for v in args.screen.split("x"))
    schedule = simulated_gaze.Schedule(args)

    def open_feed():
        feed = open(args.feed + ".new", "w")
        feed.write(f"stream {args.name} {args.type} 3\n")
        feed.flush()
        os.replace(args.feed + ".new", args.feed)
        schedule.say(f"LSL simulation: stream {args.name} of type {args.type} in {args.feed}")
        return feed

    feed = open_feed()
    schedule.client_came()  # an LSL outlet cannot tell who listens: outages count from the start
    try:
        while schedule.wait_for_next():
            outage = schedule.outage_due()
            if outage:
                feed.close()
                os.unlink(args.feed)
                if outage[0] == "vanish":
                    schedule.say("LSL simulation: gone for good")
                    return
                schedule.say(f"LSL simulation: away for {outage[1]} s")
                time.sleep(outage[1])
                feed = open_feed()
                continue
            if schedule.silent_now():
                continue
            now, x, y, valid = schedule.next_sample()
            if args.units == "pixels":
                x, y = x * width, y * height
            if not valid:
                x = y = math.nan
            channels = [4.5, 4.5, 4.5]
            channels[args.x_channel] = x
            channels[args.x_channel + 1] = y
            feed.write(f"{now:.6f} " + " ".join(f"{v:.4f}" for v in channels) + "\n")
            feed.flush()
    except KeyboardInterrupt:
        pass
    finally:
        feed.close()


if __name__ == "__main__":
    main()
