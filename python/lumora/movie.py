"""Movies as lumora plays them: LUV files and every format lumora's decoder reads."""

import os

import numpy as np

from . import _lumora

FORMS = ("rgb", "grey", "yuv")


class Movie:
    """One movie, read as lumora reads it: a LUV file from disk just ahead of use, any other movie
    (mp4, mkv, y4m, animated PNG, ...) decoded into memory in the
    display's colours, full-range BT.601.

    Iterating gives the frames in `form`: "rgb" (H x W x 3, through the display's colour
    conversion), "grey" (the Y plane, H x W) or "yuv" (a tuple of the Y, U and V planes; colour
    movies only). The default is "rgb" for a colour movie and "grey" for a grey one. Each frame is a
    new array. `frames(form)` iterates in another form.
    """

    def __init__(self, path, form=None):
        self.path = os.fspath(path)
        self._reader = _lumora._MovieFrames(self.path)
        self.width = self._reader.width
        self.height = self._reader.height
        self.grey = self._reader.grey
        self.frame_count = self._reader.frames
        # Frames per second the file gives for itself; None for a LUV file, which has none.
        self.frame_rate = self._reader.frame_rate or None
        self.form = self._check_form(form or ("grey" if self.grey else "rgb"))

    @property
    def size(self):
        return self.width, self.height

    def __len__(self):
        return self.frame_count

    def __repr__(self):
        rate = f", {self.frame_rate:g} frames per second" if self.frame_rate else ""
        return (f"lumora.Movie({self.path!r}: {self.width} x {self.height}, "
                f"{'grey' if self.grey else 'colour'}, {self.frame_count} frames{rate})")

    def _check_form(self, form):
        if form not in FORMS:
            raise ValueError(f"the form must be one of {', '.join(FORMS)}, not {form!r}")
        if form == "yuv" and self.grey:
            raise ValueError(f"{self.path}: a grey movie has no U and V planes; read it as 'grey' or 'rgb'")
        return form

    def __iter__(self):
        return self.frames(self.form)

    def frames(self, form=None):
        form = self._check_form(form or self.form)
        reader, self._reader = self._reader, None
        if reader is None:
            reader = _lumora._MovieFrames(self.path)
        h, w = self.height, self.width
        while reader.next():
            if form == "rgb":
                frame = np.empty((h, w, 3), np.uint8)
                reader.rgb(frame)
                yield frame
            elif form == "grey":
                y = np.empty((h, w), np.uint8)
                reader.planes(y)
                yield y
            else:
                y = np.empty((h, w), np.uint8)
                u = np.empty((h // 2, w // 2), np.uint8)
                v = np.empty((h // 2, w // 2), np.uint8)
                reader.planes(y, u, v)
                yield y, u, v
