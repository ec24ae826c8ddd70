"""scripts/soak's table from a record worked out by hand: 25 s of frames 20 ms apart, gaze ages of
5 and 15 ms in turn, the first two frames with no sample yet, two frames that missed refreshes."""

import os
import subprocess
import sys
import tempfile
import unittest

REPORT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../scripts/soak_report.py")

EXPECTED = """\
Soak: 25.0 s at 640x480, whole windows from 50.0 to 50.0 fps
window        frames     fps   missed refreshes   gaze age median ms   gaze age 95th ms
0-10 s           500    50.0                  1                  5.0               15.0
10-20 s          500    50.0                  2                 15.0               15.0
20-25 s          250    50.2                  0                  5.0               15.0
all             1250    50.0                  3                 15.0               15.0
RSS at the start 180000 kB, at the end 180004 kB (+4 kB)
"""


class SoakReport(unittest.TestCase):
    def run_report(self, text, *extra):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "timing.csv")
            with open(path, "w", encoding="ascii") as out:
                out.write(text)
            return subprocess.run([sys.executable, REPORT, path, "--rss-start", "180000", "--rss-end", "180004",
                                   *extra], capture_output=True, text=True)

    def test_windows_of_a_record_worked_out_by_hand(self):
        # Columns in another order than lumora writes them, and one it may add: taken by name.
        lines = ["frame,present_us,missed,sample_us,realtime_us"]
        for i in range(1250):
            present = 1_000_000 + 20_000 * i
            # In window 10-20 s the even frames of its second half are 15 ms old too, so its median is 15.
            age = 15_000 if (i % 2 or 750 <= i < 1000) else 5_000
            sample = 0 if i < 2 else present - age
            missed = {100: 1, 700: 2}.get(i, 0)
            lines.append(f"{i},{present},{missed},{sample},0")
        done = self.run_report("\n".join(lines) + "\n", "--mode", "640x480")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, EXPECTED)

    def test_a_file_that_is_no_record_is_named(self):
        for text, reason in [("frame,gaze_x\n1,2\n", "not a timing record"),
                             ("frame,present_us,missed,sample_us\n", "no frames were recorded")]:
            done = self.run_report(text)
            self.assertNotEqual(done.returncode, 0)
            self.assertIn("timing.csv: " + reason, done.stderr)


if __name__ == "__main__":
    unittest.main()
