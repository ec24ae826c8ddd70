"""lumora.Movie: LUV files and decoded movies, in the three forms."""

import numpy as np
import pytest

import lumora
from conftest import textured_frames, write_luv


@pytest.mark.parametrize("width,height,grey", [(64, 48, False), (33, 17, False), (31, 9, True)])
def test_luv_frames_come_back_as_written_in_every_form(tmp_path, width, height, grey):
    frames = textured_frames(width, height, 3, grey, seed=5)
    movie = lumora.Movie(write_luv(tmp_path / "m.luv", frames))
    assert (movie.size, movie.grey, len(movie), movie.frame_rate) == ((width, height), grey, 3, None)
    for form in ("grey", "rgb") + (() if grey else ("yuv",)):
        read = list(movie.frames(form))  # every call is a pass from the first frame
        assert len(read) == 3
        for frame, written in zip(read, frames):
            luma = written if grey else written[0]
            if form == "grey":
                np.testing.assert_array_equal(frame, luma)
            elif form == "yuv":
                for plane, wanted in zip(frame, written):
                    np.testing.assert_array_equal(plane, wanted)
            else:
                assert frame.shape == (height, width, 3)
                if grey:  # as lumora shows a grey movie: chroma 127, within two codes of the luma
                    assert np.max(np.abs(frame.astype(int) - luma[:, :, None])) <= 2
    if grey:
        with pytest.raises(ValueError, match="no U and V planes"):
            lumora.Movie(tmp_path / "m.luv", form="yuv")


def test_a_decoded_movie_has_its_rate_and_frames(tmp_path):
    Image = pytest.importorskip("PIL.Image")
    pictures = [np.full((20, 30, 3), (40 * k, 200, 100), np.uint8) for k in range(4)]
    images = [Image.fromarray(picture, "RGB") for picture in pictures]
    images[0].save(tmp_path / "p.png", save_all=True, append_images=images[1:], duration=40)  # 25 per second
    movie = lumora.Movie(tmp_path / "p.png")
    assert (movie.size, movie.grey, len(movie), movie.frame_rate, movie.form) == ((30, 20), False, 4, 25, "rgb")
    frames = list(movie)
    assert len(frames) == 4
    # Through full-range BT.601 and back: flat colours come back within a code or two.
    for frame, picture in zip(frames, pictures):
        assert np.max(np.abs(frame.astype(int) - picture)) <= 2


def test_a_movie_that_cannot_be_read_says_why(tmp_path):
    with pytest.raises(RuntimeError, match="nothing.luv"):
        lumora.Movie(tmp_path / "nothing.luv")
    with pytest.raises(ValueError, match="the form must be one of"):
        lumora.Movie(write_luv(tmp_path / "m.luv", textured_frames(8, 8, 1, True, 1)), form="bgr")
