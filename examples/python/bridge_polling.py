"""Eye tracker to lumora, for a tracker SDK that is asked for its samples.

Run lumora with fixation_src network (port 7480), then this. The four lines below are the whole
bridge; put your SDK's tracker in place of the simulated one.
"""

import lumora
import simulated_tracker

client = lumora.GazeClient("127.0.0.1", 7480)
tracker = simulated_tracker.PollingTracker(rate=120, seconds=10)
while tracker.running():
    client.send(*tracker.next_sample())
