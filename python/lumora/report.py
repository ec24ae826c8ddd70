"""python3 -m lumora.report TIMING.csv [--latency LATENCY.txt] -o report.pdf

One page on a run's timing: the age of the gaze at each frame's present (histogram and over the
run), the frame intervals with the missed refreshes marked, lumora-latency's switches when its
output is given, and a methods paragraph with the figures filled in. PDF, or PNG when the name ends
in .png. The figures also go into the file's metadata (PDF Keywords, PNG text "Lumora figures"),
"name=value; ...", as the paragraph gives them.
"""

import argparse
import math
import os
import re
import sys
import textwrap

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (after the backend is chosen)
import numpy as np  # noqa: E402

from .timing import read_timing, spread  # noqa: E402

_SWITCH = re.compile(r"^switch (\d+) to ([AB]): (?:([0-9.]+) ms|not seen within (\d+) ms)\s*$")


class LatencySwitches:
    """lumora-latency's output: one line per switch, "switch N to A: 12.34 ms" or
    "switch N to B: not seen within 500 ms"; other lines are ignored."""

    def __init__(self, path):
        self.path = path
        self.numbers, self.latency_ms, self.unseen = [], [], []
        with open(path, encoding="utf-8", errors="replace") as file:
            for line in file:
                match = _SWITCH.match(line.strip())
                if not match:
                    continue
                number = int(match.group(1))
                if match.group(3) is not None:
                    self.numbers.append(number)
                    self.latency_ms.append(float(match.group(3)))
                else:
                    self.unseen.append(number)
        if not self.numbers and not self.unseen:
            raise ValueError(f"{path}: no line \"switch N to A: ... ms\"; not lumora-latency's output")
        self.latency_ms = np.array(self.latency_ms)

    @property
    def summary(self):
        median, p95, maximum = spread(self.latency_ms)
        return {"latency_switches": len(self.numbers) + len(self.unseen), "latency_unseen": len(self.unseen),
                "latency_median_ms": median, "latency_p95_ms": p95, "latency_max_ms": maximum}


def _ms(value):
    return "n/a" if isinstance(value, float) and math.isnan(value) else f"{value:.2f}"


def figures_text(figures):
    """The figures as the report's metadata gives them: "name=value; ..." with milliseconds to 0.01."""
    return "; ".join(f"{name}={_ms(value) if isinstance(value, float) else value}" for name, value in figures.items())


def _count(number, one, more):
    return f"{number} {one if number == 1 else more}"


def methods_paragraph(figures, latency):
    f = {name: (_ms(value) if isinstance(value, float) else value) for name, value in figures.items()}
    text = (f"The movie was shown by lumora for {f['frames']} frames, each frame's timing recorded in its "
            f"timing record. The gaze shown on a frame was {f['gaze_age_median_ms']} ms old at the frame's "
            f"present (median; 95th percentile {f['gaze_age_p95_ms']} ms, maximum {f['gaze_age_max_ms']} ms), "
            f"counted from the moment lumora received the gaze sample. Frames followed each other at a median "
            f"interval of {f['interval_median_ms']} ms (95th percentile {f['interval_p95_ms']} ms, maximum "
            f"{f['interval_max_ms']} ms); {_count(f['missed_refreshes'], 'refresh was', 'refreshes were')} missed, in "
            f"{_count(f['frames_missing'], 'frame', 'frames')}. Percentiles are nearest-rank.")
    if latency is not None:
        text += (f" The send-to-pixel latency, measured with lumora-latency as the time from sending a gaze "
                 f"sample over TCP to the change of a screen pixel, was {f['latency_median_ms']} ms (median of "
                 f"{f['latency_switches']} switches; 95th percentile {f['latency_p95_ms']} ms, maximum "
                 f"{f['latency_max_ms']} ms); {_count(f['latency_unseen'], 'switch was', 'switches were')} not seen.")
    return text


def make_report(timing_path, output, latency_path=None):
    """Writes the report; returns the figures it gives (a dict)."""
    timing = read_timing(timing_path)
    latency = LatencySwitches(latency_path) if latency_path else None
    figures = timing.summary
    if latency is not None:
        figures.update(latency.summary)

    rows = 4 if latency is not None else 3
    figure = plt.figure(figsize=(8.27, 11.69))
    grid = figure.add_gridspec(rows, 2, height_ratios=[1, 1] + ([1] if latency is not None else []) + [0.8],
                               hspace=0.45, wspace=0.3, left=0.09, right=0.96, top=0.94, bottom=0.03)
    figure.suptitle(f"Timing of {os.path.basename(timing_path)}", fontsize=11)

    histogram = figure.add_subplot(grid[0, 0])
    if len(timing.gaze_age_ms):
        histogram.hist(timing.gaze_age_ms, bins=min(50, max(5, len(timing.gaze_age_ms) // 4)), color="tab:blue")
        histogram.axvline(figures["gaze_age_median_ms"], color="k", linestyle="--", label="median")
        histogram.axvline(figures["gaze_age_p95_ms"], color="tab:red", linestyle=":", label="95th percentile")
        histogram.legend(fontsize=7)
    histogram.set_xlabel("gaze age at present (ms)")
    histogram.set_ylabel("frames")
    histogram.set_title("Gaze age at present", fontsize=10)

    over_time = figure.add_subplot(grid[0, 1])
    frame_numbers = timing["frame"]
    over_time.plot(frame_numbers[timing.timed], timing.gaze_age_ms, ".", markersize=2, color="tab:blue")
    over_time.set_xlabel("frame")
    over_time.set_ylabel("gaze age (ms)")
    over_time.set_title("Gaze age over the run", fontsize=10)

    intervals = figure.add_subplot(grid[1, :])
    if "interval_us" in timing:
        shown = timing["interval_us"] > 0
        intervals.plot(frame_numbers[shown], timing["interval_us"][shown] / 1000.0, "-", linewidth=0.6,
                       color="tab:gray", label="interval")
        if "missed" in timing:
            late = shown & (timing["missed"] > 0)
            intervals.plot(frame_numbers[late], timing["interval_us"][late] / 1000.0, "v", color="tab:red",
                           markersize=4, label=f"missed refreshes ({figures['missed_refreshes']})")
        intervals.legend(fontsize=7, loc="upper right")
    intervals.set_xlabel("frame")
    intervals.set_ylabel("interval (ms)")
    intervals.set_title("Frame intervals", fontsize=10)

    if latency is not None:
        switches = figure.add_subplot(grid[2, :])
        switches.plot(latency.numbers, latency.latency_ms, "o", markersize=3, color="tab:green", label="seen")
        if latency.unseen:
            top = float(np.max(latency.latency_ms)) if len(latency.latency_ms) else 1.0
            switches.plot(latency.unseen, [top] * len(latency.unseen), "x", color="tab:red", label="not seen")
        switches.legend(fontsize=7)
        switches.set_xlabel("switch")
        switches.set_ylabel("send-to-pixel latency (ms)")
        switches.set_title("lumora-latency's switches", fontsize=10)

    methods = figure.add_subplot(grid[rows - 1, :])
    methods.axis("off")
    methods.text(0, 1, "Methods\n\n" + textwrap.fill(methods_paragraph(figures, latency), 105),
                 va="top", ha="left", fontsize=8.5, wrap=True)

    text = figures_text(figures)
    if str(output).lower().endswith(".png"):
        figure.savefig(output, dpi=100, metadata={"Lumora figures": text})
    else:
        figure.savefig(output, format="pdf", metadata={"Keywords": text, "Title": f"Timing of {timing_path}"})
    plt.close(figure)
    return figures


def main(arguments=None):
    parser = argparse.ArgumentParser(prog="python3 -m lumora.report",
                                     description="One page on a run's timing record.")
    parser.add_argument("timing", help="the timing record (lumora --timing-log FILE.csv)")
    parser.add_argument("--latency", help="lumora-latency's output, saved to a file")
    parser.add_argument("-o", "--output", required=True, help="report.pdf, or a name ending in .png")
    options = parser.parse_args(arguments)
    try:
        figures = make_report(options.timing, options.output, options.latency)
    except (OSError, ValueError) as error:
        print(f"lumora.report: {error}", file=sys.stderr)
        return 1
    print(f"Wrote {options.output}: {figures_text(figures)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
