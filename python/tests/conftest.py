"""Shared fixtures: the build tree's tools, and small movies, maps and parameter files written here."""

import os
import struct
import subprocess
from pathlib import Path

import numpy as np
import pytest

BUILD = Path(os.environ.get("LUMORA_BUILD_DIR", Path(__file__).resolve().parents[2] / "build" / "release"))


def tool(name):
    path = BUILD / name
    if not path.exists():
        pytest.skip(f"{path} is not built")
    return str(path)


def write_luv(path, frames):
    """A LUV movie of frames given as 2-D Y planes (grey) or (Y, U, V) tuples."""
    grey = isinstance(frames[0], np.ndarray)
    height, width = (frames[0] if grey else frames[0][0]).shape
    with open(path, "wb") as file:
        file.write(b"\x00LUV" + struct.pack("<4i", width, height, len(frames), 1 if grey else 0))
        for frame in frames:
            for plane in ([frame] if grey else frame):
                file.write(np.ascontiguousarray(plane, np.uint8).tobytes())
    return path


def read_luv(path):
    """The frames of a LUV movie: 2-D Y planes (grey) or (Y, U, V) tuples."""
    data = Path(path).read_bytes()
    assert data[:4] == b"\x00LUV"
    width, height, count, grey = struct.unpack("<4i", data[4:20])
    sizes = [(height, width)] + ([] if grey else [(height // 2, width // 2)] * 2)
    frames, at = [], 20
    for _ in range(count):
        planes = []
        for rows, columns in sizes:
            planes.append(np.frombuffer(data, np.uint8, rows * columns, at).reshape(rows, columns))
            at += rows * columns
        frames.append(planes[0] if grey else tuple(planes))
    return frames


def write_grey_bmp(path, pixels):
    """An 8-bit greyscale BMP file (rows bottom up, padded to 4 bytes, a grey palette)."""
    height, width = pixels.shape
    stride = (width + 3) & ~3
    offset = 14 + 40 + 1024
    size = offset + stride * height
    with open(path, "wb") as file:
        file.write(b"BM" + struct.pack("<IHHI", size, 0, 0, offset))
        file.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, stride * height, 2835, 2835, 256, 256))
        file.write(b"".join(bytes((k, k, k, 0)) for k in range(256)))
        padding = bytes(stride - width)
        for row in pixels[::-1]:
            file.write(row.tobytes() + padding)
    return path


def radial_map(width, height, falloff=0.15):
    """A resolution map with full detail at its centre and less farther out."""
    y, x = np.mgrid[0:height, 0:width]
    distance = np.hypot((x - width / 2) / width, (y - height / 2) / height)
    return np.clip(255 * np.exp(-distance / falloff), 0, 255).astype(np.uint8)


def textured_frames(width, height, count, grey, seed):
    """Frames with detail at every scale: smooth gradients with noise on top."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    frames = []
    for k in range(count):
        base = 128 + 60 * np.sin(x / 5.0 + k) * np.cos(y / 7.0 - k)
        luma = np.clip(base + rng.normal(0, 30, (height, width)), 0, 255).astype(np.uint8)
        if grey:
            frames.append(luma)
            continue
        chroma = [np.clip(128 + rng.normal(0, 40, (height // 2, width // 2)), 0, 255).astype(np.uint8)
                  for _ in range(2)]
        frames.append((luma, chroma[0], chroma[1]))
    return frames


def write_parameters(path, movie, resmap, **settings):
    lines = [f"input_filename {movie}", f"resmap_filename {resmap}", "loops 1", "log_filename /dev/null"]
    lines += [f"{name} {value}" for name, value in settings.items()]
    Path(path).write_text("\n".join(lines) + "\n")
    return path


def run_foveate(parameters, output, gaze=None):
    """lumora-foveate's frames of a parameter file (and a gaze file)."""
    command = [tool("lumora-foveate"), str(parameters), str(output)]
    if gaze is not None:
        command += ["--gaze", str(gaze)]
    result = subprocess.run(command, capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr
    return read_luv(output)


@pytest.fixture
def workdir(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    return tmp_path
