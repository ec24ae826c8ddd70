"""The Foveator: lumora's engine over frames given as numpy arrays."""

import math
import numbers
import os

import numpy as np

from . import _lumora

# The parameter-file keywords that are engine settings, in the parameter file's order.
ENGINE_KEYWORDS = _lumora.ENGINE_KEYWORDS

# Settings that the parameter file gives as 0 or 1.
_FLAGS = ("save_masks", "full_vision_loss", "reverse")


def _check_setting(name, value):
    if name == "criterion":
        if isinstance(value, bool) or not isinstance(value, numbers.Real):
            raise TypeError(f"criterion must be a number, not {type(value).__name__}")
        value = float(value)
        # The engine's own check, made here so that the refusal is a ValueError.
        if not (0.0 < value <= 1.0):
            raise ValueError(f"criterion {value!r}: Invalid 'criterion' parameter")
        return value
    if isinstance(value, bool) and name in _FLAGS:
        return int(value)
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be a whole number, not {type(value).__name__}")
    return int(value)


def _check_map(map):
    if isinstance(map, (str, os.PathLike)):
        return os.fspath(map)
    if isinstance(map, np.ndarray):
        if map.dtype != np.uint8:
            raise TypeError(f"the map must be a uint8 array, not {map.dtype}")
        if map.ndim != 2:
            raise ValueError(f"the map must be a 2-D array (rows x columns of grey levels), not {map.ndim}-D")
        if map.size == 0:
            raise ValueError("the map holds no pixels")
        return np.ascontiguousarray(map)
    raise TypeError(f"the map must be a file name or a 2-D uint8 array, not {type(map).__name__}")


def _check_gaze(gaze):
    try:
        x, y = gaze
    except (TypeError, ValueError):
        raise TypeError(f"the gaze must be a pair (x, y) of numbers, not {gaze!r}") from None
    for name, value in (("x", x), ("y", y)):
        if isinstance(value, bool) or not isinstance(value, numbers.Real):
            raise TypeError(f"the gaze's {name} must be a number, not {type(value).__name__}")
        if not math.isfinite(value):
            raise ValueError(f"the gaze's {name} must be a finite number, not {value}")
    return float(x), float(y)


# The compiled engine checks each array's dtype, shape and layout itself, with the same messages;
# only whether it is an array at all is asked here, for the message a list would otherwise not get.
def _check_is_array(array, name):
    if not isinstance(array, np.ndarray):
        raise TypeError(f"{name} must be a numpy array, not {type(array).__name__}")


_PLANE_NAMES = ("the Y plane", "the U plane", "the V plane")
_OUT_PLANE_NAMES = ("out's Y plane", "out's U plane", "out's V plane")


class Foveator:
    """lumora's foveation engine for frames of one size, set up as lumora and lumora-foveate set it up.

    map: the resolution map, a BMP file name or a 2-D uint8 array (255 full detail, 0 the coarsest
    level), laid over the frame with its centre on the gaze. width, height: the frames' size.

    The engine settings are keywords named as the parameter file's: pyramid_levels (or levels),
    criterion, region_width, region_height, mask_threshold, save_masks, full_vision_loss,
    full_vision_loss_average_frames, reverse; each means what the same line of a parameter file
    means, and the defaults are the parameter file's. threads: the worker threads that share each
    frame (lumora's --threads; default one per core, at most MAX_THREADS). movie_frames: the length
    of the movie the frames come from, which bounds the full-vision-loss window as in a run (0:
    unknown, the window as set).
    """

    MAX_THREADS = _lumora.MAX_THREADS

    def __init__(self, map, width, height, *, pyramid_levels=None, levels=None, criterion=None,
                 region_width=None, region_height=None, mask_threshold=None, save_masks=None,
                 full_vision_loss=None, full_vision_loss_average_frames=None, reverse=None, threads=None,
                 movie_frames=0, _parameter_file=None):
        if levels is not None:
            if pyramid_levels is not None:
                raise TypeError("give pyramid_levels or levels, not both")
            pyramid_levels = levels
        given = {
            "pyramid_levels": pyramid_levels, "criterion": criterion, "region_width": region_width,
            "region_height": region_height, "mask_threshold": mask_threshold, "save_masks": save_masks,
            "full_vision_loss": full_vision_loss,
            "full_vision_loss_average_frames": full_vision_loss_average_frames, "reverse": reverse,
        }
        settings = {name: _check_setting(name, value) for name, value in given.items() if value is not None}
        for name, value in (("width", width), ("height", height), ("movie_frames", movie_frames)):
            if isinstance(value, bool) or not isinstance(value, numbers.Integral):
                raise TypeError(f"{name} must be a whole number, not {type(value).__name__}")
        if width <= 0 or height <= 0:
            raise ValueError(f"the frame size {width} x {height} must be positive")
        if threads is None:
            threads = _lumora.default_threads()
        elif isinstance(threads, bool) or not isinstance(threads, numbers.Integral):
            raise TypeError(f"threads must be a whole number, not {type(threads).__name__}")
        elif not 1 <= threads <= self.MAX_THREADS:
            raise ValueError(f"threads must be 1 to {self.MAX_THREADS}, not {threads}")
        self._engine = _lumora._Foveator(_check_map(map), int(width), int(height), settings, _parameter_file,
                                         int(threads), int(movie_frames))
        self.width = int(width)
        self.height = int(height)

    @classmethod
    def from_parameters(cls, parameter_file, width=None, height=None, **settings):
        """A Foveator as lumora-foveate makes one from a parameter file: its map and engine settings;
        the frame size, and the movie length for the full-vision-loss window, from its movie unless
        width and height are given. Keywords override the file's settings."""
        parameter_file = os.fspath(parameter_file)
        read = _lumora.read_parameters(parameter_file)
        if not read["resmap_filename"]:
            raise ValueError(f"{parameter_file}: No resmap_filename in the parameter file")
        if width is None or height is None:
            if not read["input_filename"]:
                raise ValueError(f"{parameter_file}: No input_filename in the parameter file (or give width and height)")
            shape = _lumora.movie_shape(read["input_filename"])
            width = shape["width"] if width is None else width
            height = shape["height"] if height is None else height
            settings.setdefault("movie_frames", int(shape["frames"]))
        return cls(read["resmap_filename"], width, height, _parameter_file=parameter_file, **settings)

    @property
    def settings(self):
        """The engine settings in use, by their parameter-file keywords."""
        return dict(self._engine.settings)

    @property
    def threads(self):
        return self._engine.threads

    @property
    def bits_per_pixel(self):
        """The bits per pixel of the foveated representation over the frames so far, as lumora
        reports it at the end of a run."""
        frames = self._engine.frames
        if frames == 0:
            return 0.0
        return 8.0 * self._engine.total_bytes / (frames * self.width * self.height)

    def foveate(self, frame, gaze, out=None):
        """Foveates one frame around gaze (x, y), in pixels of the frame (fractions dropped).

        frame: an H x W x 3 uint8 RGB array, an H x W uint8 grey array, or a tuple of Y, U and V
        planes (H x W and twice (H // 2) x (W // 2), full-range BT.601 as lumora's movies are).
        Returns the foveated frame in the same form, written into `out` when given (nothing else is
        allocated). Several threads may call it; one Foveator foveates one frame at a time.
        """
        x, y = _check_gaze(gaze)
        h, w = self.height, self.width
        if isinstance(frame, (tuple, list)):
            if len(frame) != 3:
                raise ValueError(f"a frame of planes must be (Y, U, V), not {len(frame)} planes")
            for plane, name in zip(frame, _PLANE_NAMES):
                _check_is_array(plane, name)
            if out is None:
                out = (np.empty((h, w), np.uint8), np.empty((h // 2, w // 2), np.uint8),
                       np.empty((h // 2, w // 2), np.uint8))
            elif not isinstance(out, (tuple, list)) or len(out) != 3:
                raise TypeError("out must be a tuple of Y, U and V planes for a frame of planes")
            else:
                for plane, name in zip(out, _OUT_PLANE_NAMES):
                    _check_is_array(plane, name)
            self._engine.foveate_yuv(frame[0], frame[1], frame[2], x, y, out[0], out[1], out[2])
            return out
        if not isinstance(frame, np.ndarray):
            raise TypeError(f"the frame must be a numpy array or a tuple of Y, U, V planes, not {type(frame).__name__}")
        if frame.ndim == 3:
            if out is None:
                out = np.empty((h, w, 3), np.uint8)
            else:
                _check_is_array(out, "out")
            self._engine.foveate_rgb(frame, x, y, out)
            return out
        if frame.ndim == 2:
            if out is None:
                out = np.empty((h, w), np.uint8)
            else:
                _check_is_array(out, "out")
            self._engine.foveate_grey(frame, x, y, out)
            return out
        raise ValueError(f"the frame must be H x W x 3 (RGB) or H x W (grey), not {frame.ndim}-D {frame.shape}")
