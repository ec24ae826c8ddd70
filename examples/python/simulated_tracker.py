"""A simulated eye tracker with the two usual SDK shapes, for trying the bridges without hardware.

CallbackTracker calls a function with every sample from its own thread (as SDKs with a
subscription do); PollingTracker hands out the next sample when asked (as SDKs with a "get newest
sample" call do). Both move the gaze along a smooth path over a 640 x 480 movie at `rate` samples
per second, with a small jitter, and stop after `seconds`.
"""

import math
import random
import threading
import time


def _path(k, rate, width, height):
    t = k / rate
    jitter = random.gauss(0, 1.5)
    return (width / 2 + 0.35 * width * math.sin(2 * math.pi * t / 5) + jitter,
            height / 2 + 0.35 * height * math.sin(2 * math.pi * t / 3 + 1) + jitter)


class CallbackTracker:
    def __init__(self, rate=120, seconds=10, width=640, height=480):
        self.rate, self.seconds, self.size = rate, seconds, (width, height)
        self._callbacks = []

    def on_gaze(self, callback):
        """callback(x, y) for every sample, from the tracker's thread."""
        self._callbacks.append(callback)

    def run(self):
        """Streams samples until the time is up (returns then)."""
        thread = threading.Thread(target=self._stream, daemon=True)
        thread.start()
        thread.join()

    def _stream(self):
        start = time.monotonic()
        k = 0
        while time.monotonic() - start < self.seconds:
            x, y = _path(k, self.rate, *self.size)
            for callback in self._callbacks:
                callback(x, y)
            k += 1
            time.sleep(max(0.0, start + k / self.rate - time.monotonic()))


class PollingTracker:
    def __init__(self, rate=120, seconds=10, width=640, height=480):
        self.rate, self.seconds, self.size = rate, seconds, (width, height)
        self._start = time.monotonic()
        self._k = 0

    def running(self):
        return time.monotonic() - self._start < self.seconds

    def next_sample(self):
        """Waits for the tracker's next sample and returns it as (x, y)."""
        self._k += 1
        time.sleep(max(0.0, self._start + self._k / self.rate - time.monotonic()))
        return _path(self._k, self.rate, *self.size)
