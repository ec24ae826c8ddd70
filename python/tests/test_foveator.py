"""Foveator against lumora-foveate, byte for byte, and its handling of memory, threads and bad input."""

import os
import threading
import time
import tracemalloc
from pathlib import Path

import numpy as np
import pytest

import lumora
from conftest import (radial_map, run_foveate, textured_frames, write_grey_bmp, write_luv, write_parameters)

FRAMES = 5

# width, height, grey, engine settings, where the Foveator's map comes from
CASES = [
    (64, 48, False, {}, "file"),
    (33, 17, False, {"pyramid_levels": 4, "region_width": 8, "region_height": 8}, "array"),
    (97, 61, True, {"criterion": 0.3}, "file"),
    (3, 5, False, {}, "array"),
    (80, 60, False, {"full_vision_loss": 1, "full_vision_loss_average_frames": 3}, "array"),
    (45, 31, True, {"full_vision_loss": 1, "pyramid_levels": 6}, "file"),
]


def gaze_path(width, height):
    # Inside, on the edge and off the movie.
    return [(width // 2, height // 2), (0, 0), (width - 1, height // 3), (-width, 2 * height), (width // 4, 1)]


@pytest.mark.parametrize("width,height,grey,settings,map_from", CASES)
def test_planes_equal_lumora_foveate(workdir, width, height, grey, settings, map_from):
    frames = textured_frames(width, height, FRAMES, grey, seed=width * height)
    movie = write_luv(workdir / "in.luv", frames)
    map_pixels = radial_map(2 * width + 1, 2 * height + 3)
    map_file = write_grey_bmp(workdir / "map.bmp", map_pixels)
    gaze = gaze_path(width, height)
    gaze_file = workdir / "gaze.txt"
    gaze_file.write_text("".join(f"{x} {y}\n" for x, y in gaze))
    parameters = write_parameters(workdir / "run.lmr", movie, map_file, **settings)
    expected = run_foveate(parameters, workdir / "out.luv", gaze_file)

    foveator = lumora.Foveator(str(map_file) if map_from == "file" else map_pixels, width, height,
                               movie_frames=FRAMES, **settings)
    for frame, (x, y), wanted in zip(frames, gaze, expected):
        got = foveator.foveate(frame, (x, y))
        if grey:
            np.testing.assert_array_equal(got, wanted)
        else:
            for plane, wanted_plane in zip(got, wanted):
                np.testing.assert_array_equal(plane, wanted_plane)


# 97 x 270 is tall enough to be converted in a band of rows per thread.
@pytest.mark.parametrize("width,height", [(64, 48), (33, 17), (97, 270)])
def test_rgb_equals_lumora_foveate_through_the_display_colours(workdir, width, height):
    Image = pytest.importorskip("PIL.Image")
    rng = np.random.default_rng(width)
    y, x = np.mgrid[0:height, 0:width]
    pictures = []
    for k in range(3):
        smooth = np.stack([128 + 100 * np.sin(x / (3 + c) + k) * np.cos(y / (4 + c)) for c in range(3)], axis=-1)
        pictures.append(np.clip(smooth + rng.normal(0, 25, smooth.shape), 0, 255).astype(np.uint8))
    # An animated PNG: RGB frames that lumora's decoder reads as an RGB movie.
    images = [Image.fromarray(rgb, "RGB") for rgb in pictures]
    images[0].save(workdir / "pictures.png", save_all=True, append_images=images[1:], duration=40)
    map_file = write_grey_bmp(workdir / "map.bmp", radial_map(2 * width, 2 * height))
    parameters = write_parameters(workdir / "run.lmr", workdir / "pictures.png", map_file)
    run_foveate(parameters, workdir / "out.luv")  # the gaze at the movie's centre

    # The frame size and the movie's length come from the parameter file's movie.
    foveator = lumora.Foveator.from_parameters(parameters)
    assert (foveator.width, foveator.height) == (width, height)
    shown = list(lumora.Movie(workdir / "out.luv", form="rgb"))
    assert len(shown) == len(pictures)
    out = np.empty((height, width, 3), np.uint8)
    for rgb, wanted in zip(pictures, shown):
        foveator.foveate(rgb, (width // 2, height // 2), out=out)
        np.testing.assert_array_equal(out, wanted)


def test_out_allocates_nothing():
    width, height = 320, 240
    foveator = lumora.Foveator(radial_map(640, 480), width, height, threads=2)
    frame = np.random.default_rng(1).integers(0, 256, (height, width, 3), np.uint8)
    out = np.empty_like(frame)
    planes = textured_frames(width, height, 1, False, seed=2)[0]
    out_planes = tuple(np.empty_like(plane) for plane in planes)
    foveator.foveate(frame, (100, 100), out=out)
    foveator.foveate(planes, (100, 100), out=out_planes)
    gaze = (160.0, 120.0)
    tracemalloc.start()
    try:
        before, _ = tracemalloc.get_traced_memory()
        tracemalloc.reset_peak()
        for _ in range(50):
            foveator.foveate(frame, gaze, out=out)
            foveator.foveate(planes, gaze, out=out_planes)
        after, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    assert after - before <= 0, f"{after - before} bytes more after 100 frames"
    # A single plane-sized buffer would show here.
    assert peak - before < (width // 2) * (height // 2), f"a peak of {peak - before} bytes"


def two_foveators(width=640, height=480):
    frame = np.random.default_rng(3).integers(0, 256, (height, width, 3), np.uint8)
    foveators = [lumora.Foveator(radial_map(width, height), width, height, threads=1) for _ in range(2)]
    outs = [np.empty_like(frame) for _ in range(2)]
    return frame, foveators, outs


def run_at_once(work):
    threads = [threading.Thread(target=work, args=(k,)) for k in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


def test_two_threads_foveate_at_the_same_time():
    # Calls that held the GIL could never overlap, however the machine is loaded.
    frame, foveators, outs = two_foveators()
    calls = [[], []]

    def work(k):
        for n in range(12):
            start = time.perf_counter()
            foveators[k].foveate(frame, (n * 40, n * 30), out=outs[k])
            calls[k].append((start, time.perf_counter()))

    run_at_once(work)
    overlap = sum(max(0.0, min(end, other_end) - max(start, other_start))
                  for start, end in calls[0] for other_start, other_end in calls[1])
    busy = sum(end - start for start, end in calls[0])
    assert overlap > 0.25 * busy, f"the threads' calls overlapped for {overlap:.3f} s of {busy:.3f} s"


def test_two_threads_foveate_at_once_faster_than_in_turn():
    if os.environ.get("LUMORA_SANITIZED"):
        pytest.skip("the sanitizers' runtime sets the pace of a sanitized build; the release build is timed")
    cores = len(os.sched_getaffinity(0))
    if cores < 2 or os.getloadavg()[0] > cores - 1:
        pytest.skip(f"the {cores} processors are not free enough (load {os.getloadavg()[0]:.1f}) to time two threads")
    frame, foveators, outs = two_foveators()

    def work(k):
        for n in range(8):
            foveators[k].foveate(frame, (n * 40, n * 30), out=outs[k])

    work(0), work(1)  # warm
    best_ratio = None
    for _ in range(3):
        start = time.perf_counter()
        work(0)
        work(1)
        in_turn = time.perf_counter() - start
        start = time.perf_counter()
        run_at_once(work)
        ratio = (time.perf_counter() - start) / in_turn
        best_ratio = ratio if best_ratio is None else min(best_ratio, ratio)
    assert best_ratio < 0.85, f"at once took {best_ratio:.2f} of the time in turn"


def make_foveator():
    return lumora.Foveator(radial_map(64, 48), 32, 24)


def read_only(array):
    array.setflags(write=False)
    return array


BAD_FRAMES = [
    # (what, frame, gaze, out, exception, words of the message)
    ("float frame", np.zeros((24, 32, 3), np.float32), (1, 1), None, TypeError, "uint8"),
    ("wrong size", np.zeros((24, 31, 3), np.uint8), (1, 1), None, ValueError, "shape"),
    ("four channels", np.zeros((24, 32, 4), np.uint8), (1, 1), None, ValueError, "shape"),
    ("1-D frame", np.zeros(32, np.uint8), (1, 1), None, ValueError, "H x W"),
    ("list frame", [[0] * 32] * 24, (1, 1), None, ValueError, "planes"),
    ("planes of the wrong size", (np.zeros((24, 32), np.uint8), np.zeros((12, 16), np.uint8),
                                  np.zeros((12, 15), np.uint8)), (1, 1), None, ValueError, "V plane"),
    ("NaN gaze", np.zeros((24, 32), np.uint8), (float("nan"), 1), None, ValueError, "finite"),
    ("infinite gaze", np.zeros((24, 32), np.uint8), (1, float("inf")), None, ValueError, "finite"),
    ("gaze of one number", np.zeros((24, 32), np.uint8), (1,), None, TypeError, "pair"),
    ("gaze of text", np.zeros((24, 32), np.uint8), ("1", 2), None, TypeError, "number"),
    ("out of another form", np.zeros((24, 32), np.uint8), (1, 1), np.zeros((24, 32, 3), np.uint8), ValueError,
     "shape"),
    ("read-only out", np.zeros((24, 32), np.uint8), (1, 1), read_only(np.zeros((24, 32), np.uint8)), ValueError,
     "read-only"),
    ("columns apart", np.zeros((24, 64), np.uint8)[:, ::2], (1, 1), None, ValueError, "side by side"),
]


@pytest.mark.parametrize("what,frame,gaze,out,exception,words", BAD_FRAMES, ids=[case[0] for case in BAD_FRAMES])
def test_bad_frames_are_refused_with_the_reason(what, frame, gaze, out, exception, words):
    foveator = make_foveator()
    with pytest.raises(exception, match=words):
        foveator.foveate(frame, gaze, out=out)


BAD_SETUPS = [
    ("float map", lambda: lumora.Foveator(np.zeros((8, 8), np.float64), 8, 8), TypeError, "uint8"),
    ("3-D map", lambda: lumora.Foveator(np.zeros((8, 8, 3), np.uint8), 8, 8), ValueError, "2-D"),
    ("empty map", lambda: lumora.Foveator(np.zeros((0, 8), np.uint8), 8, 8), ValueError, "no pixels"),
    ("map of a list", lambda: lumora.Foveator([[1, 2]], 8, 8), TypeError, "file name or a 2-D uint8 array"),
    ("criterion 0", lambda: lumora.Foveator(radial_map(8, 8), 8, 8, criterion=0), ValueError,
     "Invalid 'criterion' parameter"),
    ("criterion NaN", lambda: lumora.Foveator(radial_map(8, 8), 8, 8, criterion=float("nan")), ValueError,
     "Invalid 'criterion' parameter"),
    ("levels of text", lambda: lumora.Foveator(radial_map(8, 8), 8, 8, pyramid_levels="5"), TypeError,
     "whole number"),
    ("both level keywords", lambda: lumora.Foveator(radial_map(8, 8), 8, 8, levels=4, pyramid_levels=4), TypeError,
     "not both"),
    ("no size", lambda: lumora.Foveator(radial_map(8, 8), 0, 8), ValueError, "positive"),
    ("threads 0", lambda: lumora.Foveator(radial_map(8, 8), 8, 8, threads=0), ValueError, "threads"),
    ("missing map file", lambda: lumora.Foveator("no-such-map.bmp", 8, 8), RuntimeError,
     "no-such-map.bmp.*\nCould not load resolution map image"),
]


@pytest.mark.parametrize("what,make,exception,words", BAD_SETUPS, ids=[case[0] for case in BAD_SETUPS])
def test_bad_setups_are_refused_with_the_reason(workdir, what, make, exception, words):
    with pytest.raises(exception, match=words):
        make()


def test_settings_keep_the_parameter_files_defaults_and_names():
    foveator = lumora.Foveator(radial_map(16, 16), 8, 8, levels=3, save_masks=False)
    settings = foveator.settings
    assert list(settings) == list(lumora.ENGINE_KEYWORDS)
    assert settings["pyramid_levels"] == 3
    assert settings["criterion"] == 0.5 and settings["region_width"] == 16 and settings["region_height"] == 32
