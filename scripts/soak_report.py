#!/usr/bin/python3
"""The table scripts/soak prints: a timing record in 10 s windows from its first present.

    soak_report.py TIMING.csv --rss-start KB --rss-end KB [--mode WxH]

Each window gives its frames and frames per second, the refreshes the record flags as missed, and
the gaze age at the present (present_us - sample_us of the frames whose gaze came from a sample):
median and 95th percentile, nearest rank, as lumora's own summary takes them. A last window shorter
than 10 s is shown with its own length. Columns are taken by name.
"""

import argparse
import csv
import math
import sys

WINDOW_US = 10_000_000


def nearest_rank(sorted_values, fraction):
    """The value of rank ceil(fraction * n), from 1 and kept within 1 to n: lumora's nearest rank, as
    lumora.timing.nearest_rank takes it (this script runs without the package); None for none."""
    if not sorted_values:
        return None
    rank = min(max(math.ceil(fraction * len(sorted_values)), 1), len(sorted_values))
    return sorted_values[rank - 1]


def read_rows(path):
    with open(path, newline="", encoding="ascii") as stream:
        reader = csv.DictReader(stream)
        needed = {"present_us", "sample_us", "missed"}
        if reader.fieldnames is None or not needed <= set(reader.fieldnames):
            raise SystemExit(f"{path}: not a timing record (it needs the columns {', '.join(sorted(needed))})")
        return [(int(r["present_us"]), int(r["sample_us"]), int(r["missed"])) for r in reader]


def row(cells, widths):
    """The first cell left-aligned, the others right-aligned."""
    return "".join(c.rjust(n) if i else c.ljust(n) for i, (c, n) in enumerate(zip(cells, widths)))


def age_text(ages):
    if not ages:
        return "-", "-"
    ages.sort()
    return f"{nearest_rank(ages, 0.5) / 1000:.1f}", f"{nearest_rank(ages, 0.95) / 1000:.1f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("timing")
    parser.add_argument("--rss-start", type=int, required=True, help="lumora's RSS in kB at the start")
    parser.add_argument("--rss-end", type=int, required=True, help="lumora's RSS in kB at the end")
    parser.add_argument("--mode", default="", help="the screen mode, for the heading")
    args = parser.parse_args()

    rows = read_rows(args.timing)
    if not rows:
        raise SystemExit(f"{args.timing}: no frames were recorded")
    start = rows[0][0]
    last = rows[-1][0]
    windows = {}
    for present, sample, missed in rows:
        w = windows.setdefault((present - start) // WINDOW_US, {"frames": 0, "missed": 0, "ages": []})
        w["frames"] += 1
        w["missed"] += missed
        if sample > 0:
            w["ages"].append(present - sample)

    lines = []
    heading = ("window", "frames", "fps", "missed refreshes", "gaze age median ms", "gaze age 95th ms")
    widths = [12, 8, 8, 19, 21, 19]
    lines.append(row(heading, widths))
    all_ages = []
    for index in sorted(windows):
        w = windows[index]
        begin_us = index * WINDOW_US
        # A window ends 10 s after it began, or at the last present for the last one.
        end_us = min(begin_us + WINDOW_US, last - start)
        span_s = (end_us - begin_us) / 1e6
        fps = f"{w['frames'] / span_s:.1f}" if span_s > 0 else "-"
        all_ages.extend(w["ages"])
        median, p95 = age_text(w["ages"])
        label = f"{begin_us / 1e6:.0f}-{end_us / 1e6:.0f} s"
        cells = (label, str(w["frames"]), fps, str(w["missed"]), median, p95)
        lines.append(row(cells, widths))
    seconds = (last - start) / 1e6
    total_fps = (len(rows) - 1) / seconds if seconds > 0 else 0.0
    median, p95 = age_text(all_ages)
    cells = ("all", str(len(rows)), f"{total_fps:.1f}", str(sum(r[2] for r in rows)), median, p95)
    lines.append(row(cells, widths))
    lines.append(f"RSS at the start {args.rss_start} kB, at the end {args.rss_end} kB "
                 f"({args.rss_end - args.rss_start:+d} kB)")
    fps_values = [windows[i]["frames"] / 10 for i in sorted(windows) if (i + 1) * WINDOW_US <= last - start]
    print(f"Soak: {seconds:.1f} s" + (f" at {args.mode}" if args.mode else "") + ", "
          + (f"whole windows from {min(fps_values):.1f} to {max(fps_values):.1f} fps" if fps_values
             else "no whole 10 s window"))
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
