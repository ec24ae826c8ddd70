"""Lumora from Python: the foveation engine over numpy frames, lumora's movie readers, a gaze client
for a running lumora, and the timing record with its report.

    import lumora
    foveator = lumora.Foveator("map.bmp", 1920, 1080, criterion=0.5)
    out = foveator.foveate(frame, (960, 540))        # frame: H x W x 3 uint8 RGB

See docs/python.md.
"""

from ._version import __version__
from .foveator import ENGINE_KEYWORDS, Foveator
from .gaze_client import GazeClient
from .movie import Movie
from .timing import Timing, read_timing

__all__ = ["ENGINE_KEYWORDS", "Foveator", "GazeClient", "Movie", "Timing", "read_timing", "__version__"]
