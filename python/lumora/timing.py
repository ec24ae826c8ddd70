"""lumora's timing record (--timing-log FILE.csv): one row per shown frame."""

import csv
import math
import os

import numpy as np


def nearest_rank(values, fraction):
    """The smallest value with at least `fraction` of the values at or below it: the value of rank
    ceil(fraction * n), from 1 and kept within 1 to n (nearest rank, as lumora's own summary line and
    lumora-latency take their percentiles); nan for no values."""
    if len(values) == 0:
        return math.nan
    ordered = np.sort(np.asarray(values))
    rank = min(max(math.ceil(fraction * len(ordered)), 1), len(ordered))
    return float(ordered[rank - 1])


def spread(values):
    """The median and 95th percentile (nearest rank) and the maximum of `values`: nan each for no
    values."""
    if len(values) == 0:
        return math.nan, math.nan, math.nan
    return nearest_rank(values, 0.5), nearest_rank(values, 0.95), float(np.max(values))


def _column(texts):
    try:
        return np.array([int(text) for text in texts], dtype=np.int64)
    except ValueError:
        pass
    try:
        return np.array([float(text) for text in texts], dtype=np.float64)
    except ValueError:
        return np.array(texts, dtype=object)


class Timing:
    """A timing record read by its column names, each a numpy array (whole-number columns int64),
    and its summary figures in milliseconds:

    gaze_age_ms: present_us - sample_us of each frame whose gaze had a sample time (the age of the
    gaze at the moment the frame was presented); interval_ms: interval_us of each frame after the
    first; with the median, 95th percentile (nearest rank) and maximum of each, the frames, the
    missed refreshes (the sum of `missed`) and the frames that missed at least one. timed: which
    frames' gaze had a sample time.
    """

    def __init__(self, path, columns):
        self.path = path
        self.columns = columns
        self.frames = len(next(iter(columns.values()))) if columns else 0
        missed = columns.get("missed", np.zeros(self.frames, np.int64))
        self.missed_refreshes = int(np.sum(missed))
        self.frames_missing = int(np.count_nonzero(missed))
        # The frames whose gaze had a sample time: the ones gaze_age_ms is taken over.
        self.timed = columns["sample_us"] != 0 if "sample_us" in columns else np.zeros(self.frames, bool)
        if "sample_us" in columns and "present_us" in columns:
            self.gaze_age_ms = (columns["present_us"][self.timed] - columns["sample_us"][self.timed]) / 1000.0
        else:
            self.gaze_age_ms = np.zeros(0)
        if "interval_us" in columns:
            intervals = columns["interval_us"]
            self.interval_ms = intervals[intervals > 0] / 1000.0
        else:
            self.interval_ms = np.zeros(0)

    def __getitem__(self, name):
        return self.columns[name]

    def __contains__(self, name):
        return name in self.columns

    @property
    def names(self):
        return list(self.columns)

    @property
    def summary(self):
        """The summary figures, by name (milliseconds; nan where the record has none)."""
        figures = {"frames": self.frames, "missed_refreshes": self.missed_refreshes,
                   "frames_missing": self.frames_missing}
        for name, values in (("gaze_age", self.gaze_age_ms), ("interval", self.interval_ms)):
            figures[f"{name}_median_ms"], figures[f"{name}_p95_ms"], figures[f"{name}_max_ms"] = spread(values)
        return figures

    def __repr__(self):
        return f"lumora.Timing({self.path!r}: {self.frames} frames, columns {', '.join(self.columns)})"


def read_timing(path):
    """Reads a timing record by its header's column names, whatever columns it has (later versions
    add some, such as tracker_time and realtime_us)."""
    path = os.fspath(path)
    with open(path, newline="", encoding="ascii") as file:
        rows = list(csv.reader(file))
    if not rows:
        raise ValueError(f"{path}: an empty file, not a timing record")
    header = [name.strip() for name in rows[0]]
    if "frame" not in header:
        raise ValueError(f"{path}: no 'frame' column in the header; not a timing record")
    body = [row for row in rows[1:] if row]
    for number, row in enumerate(body, start=2):
        if len(row) != len(header):
            raise ValueError(f"{path}: line {number} has {len(row)} fields, the header {len(header)}")
    columns = {name: _column([row[index] for row in body]) for index, name in enumerate(header)}
    return Timing(path, columns)
