"""A gaze client for a running lumora whose fixation_src is network."""

import errno
import math
import numbers
import socket
import struct

_INT32_MIN, _INT32_MAX = -(2 ** 31), 2 ** 31 - 1


class GazeClient:
    """Sends gaze samples to lumora over TCP: x and y in movie pixels as two 32-bit signed big-endian
    integers, 8 bytes a sample, back to back, with no framing; lumora never answers and shows the
    newest whole sample on each frame. Closing the connection ends lumora's run.

    send() never waits: a sample that finds the connection full (lumora loading or paused) is
    dropped whole, and one that went out in part is finished before any other, so the stream stays
    aligned on samples.
    """

    def __init__(self, host="127.0.0.1", port=7480, timeout=10.0):
        self._socket = socket.create_connection((host, port), timeout=timeout)
        self._socket.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self._socket.setblocking(False)
        self._pending = b""
        self.sent = 0
        self.dropped = 0

    def _flush(self):
        while self._pending:
            try:
                written = self._socket.send(self._pending)
            except BlockingIOError:
                return False
            except OSError as error:
                if error.errno in (errno.EPIPE, errno.ECONNRESET):
                    raise ConnectionError("lumora closed the connection") from error
                raise
            self._pending = self._pending[written:]
        return True

    def send(self, x, y):
        """Sends one sample (fractions dropped, values clamped to 32 bits). True when it went to the
        connection whole, False when it was dropped. Raises ConnectionError once lumora has gone."""
        for name, value in (("x", x), ("y", y)):
            if isinstance(value, bool) or not isinstance(value, numbers.Real):
                raise TypeError(f"{name} must be a number, not {type(value).__name__}")
            if not math.isfinite(value):
                raise ValueError(f"{name} must be a finite number, not {value}")
        if not self._flush():
            self.dropped += 1
            return False
        sample = struct.pack(">ii", min(max(int(x), _INT32_MIN), _INT32_MAX),
                             min(max(int(y), _INT32_MIN), _INT32_MAX))
        self._pending = sample
        self._flush()
        if self._pending == sample:
            # Not one byte went: the sample is dropped whole, not kept to go out late.
            self._pending = b""
            self.dropped += 1
            return False
        self.sent += 1
        return True

    def close(self):
        if self._socket is not None:
            self._socket.close()
            self._socket = None

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()
