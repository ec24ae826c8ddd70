"""Eye tracker to lumora, for a tracker SDK that calls back with every sample.

Run lumora with fixation_src network (port 7480), then this. The four lines below are the whole
bridge; put your SDK's tracker in place of the simulated one.
"""

import lumora
import simulated_tracker

client = lumora.GazeClient("127.0.0.1", 7480)
tracker = simulated_tracker.CallbackTracker(rate=120, seconds=10)
tracker.on_gaze(client.send)
tracker.run()
