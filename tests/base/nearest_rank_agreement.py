#!/usr/bin/python3
"""The nearest rank of lumora.timing and of scripts/soak_report.py against the C++ NearestRank.

    nearest_rank_agreement.py NEAREST_RANK_RANKS SOURCE_DIR

Feeds the same fractions and counts to the C++ helper and to both Python functions (the values
1 to n, so that a value is its rank) and fails naming every case where they differ.
"""

import importlib.util
import math
import os
import subprocess
import sys

FRACTIONS = [0.0, 0.001, 0.01, 0.05, 0.1, 0.25, 1 / 3, 0.5, 2 / 3, 0.75, 0.9, 0.95, 0.99, 0.999, 1.0]
COUNTS = list(range(1, 2001)) + [4095, 4096, 4097, 65_535, 65_536, 65_537]


def load(name, path):
    found = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def main():
    helper, source_dir = sys.argv[1], sys.argv[2]
    # The package's timing module alone: the compiled extension is not needed for it.
    timing = load("lumora_timing", os.path.join(source_dir, "python", "lumora", "timing.py"))
    soak_report = load("soak_report", os.path.join(source_dir, "scripts", "soak_report.py"))

    cases = [(fraction, count) for count in COUNTS for fraction in FRACTIONS]
    answer = subprocess.run([helper], input="".join(f"{f!r} {n}\n" for f, n in cases), capture_output=True,
                            text=True, check=True)
    cpp_ranks = [int(line) for line in answer.stdout.split()]
    if len(cpp_ranks) != len(cases):
        print(f"the C++ helper gave {len(cpp_ranks)} ranks for {len(cases)} cases")
        return 1
    differences = 0
    values = {}
    for (fraction, count), cpp in zip(cases, cpp_ranks):
        ranks = values.setdefault(count, list(range(1, count + 1)))
        for name, python in (("lumora.timing.nearest_rank", int(timing.nearest_rank(ranks, fraction))),
                             ("soak_report.nearest_rank", soak_report.nearest_rank(ranks, fraction))):
            if python != cpp:
                differences += 1
                print(f"fraction {fraction!r} of {count}: C++ NearestRank {cpp}, {name} {python}")
    # No values: the C++ rank is 0, the Python ones say there is no value.
    empty = subprocess.run([helper], input="0.5 0\n", capture_output=True, text=True, check=True).stdout.split()
    if empty != ["0"] or soak_report.nearest_rank([], 0.5) is not None or not math.isnan(timing.nearest_rank([], 0.5)):
        differences += 1
        print(f"no values: C++ {empty}, soak_report {soak_report.nearest_rank([], 0.5)!r}, "
              f"lumora.timing {timing.nearest_rank([], 0.5)!r}")
    print(f"{len(cases)} cases, {differences} differences")
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
