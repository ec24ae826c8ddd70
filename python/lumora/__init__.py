"""Lumora from Python: the foveation engine over numpy frames, lumora's movie readers, a gaze client
for a running lumora, and the timing record with its report.

    import lumora
    foveator = lumora.Foveator("map.bmp", 1920, 1080, criterion=0.5)
    out = foveator.foveate(frame, (960, 540))        # frame: H x W x 3 uint8 RGB

See docs/python.md.
"""

from ._version import __version__

# The names load their modules on first use, so that the timing record and its report
# (lumora.timing, python3 -m lumora.report) work without loading the compiled engine.
_HOMES = {"ENGINE_KEYWORDS": "foveator", "Foveator": "foveator", "GazeClient": "gaze_client", "Movie": "movie",
          "Timing": "timing", "read_timing": "timing"}

__all__ = sorted(_HOMES) + ["__version__"]


def __getattr__(name):
    if name not in _HOMES:
        raise AttributeError(f"module 'lumora' has no attribute {name!r}")
    import importlib

    value = getattr(importlib.import_module(f".{_HOMES[name]}", __name__), name)
    globals()[name] = value
    return value


def __dir__():
    return __all__
