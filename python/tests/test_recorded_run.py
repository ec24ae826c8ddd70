"""A headless lumora run steered by GazeClient, its timing record read back, and the report made of it."""

import math
import os
import re
import socket
import struct
import subprocess
import sys
import time
import zlib

import numpy as np
import pytest

import lumora
from lumora import report
from conftest import radial_map, textured_frames, tool, write_grey_bmp, write_luv

FRAMES = 24


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


@pytest.fixture(scope="module")
def recorded_run(tmp_path_factory):
    """lumora on the in-memory display, its gaze sent by a GazeClient: the timing record and the
    samples sent."""
    lumora_program = tool("lumora")
    folder = tmp_path_factory.mktemp("run")
    movie = write_luv(folder / "movie.luv", textured_frames(64, 48, FRAMES, False, seed=7))
    resmap = write_grey_bmp(folder / "map.bmp", radial_map(128, 96))
    port = free_port()
    parameters = folder / "run.lmr"
    parameters.write_text("\n".join([
        f"log_filename {folder / 'lumora.log'}", f"input_filename {movie}", f"resmap_filename {resmap}",
        "video_width 640", "video_height 480", "video_bpp 32", "loops 1", "text 0",
        "fixation_src network", f"fixation_src_network_port {port}", ""]))
    timing_path = folder / "timing.csv"
    process = subprocess.Popen([lumora_program, str(parameters), "--timing-log", str(timing_path)],
                               env=dict(os.environ, LUMORA_DISPLAY="headless"), stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True)
    sent = set()
    try:
        client = None
        give_up = time.monotonic() + 120
        while client is None:
            try:
                client = lumora.GazeClient("127.0.0.1", port)
            except OSError:
                if process.poll() is not None or time.monotonic() > give_up:
                    raise AssertionError("lumora did not listen:\n" + process.communicate()[0])
                time.sleep(0.05)
        with client:
            k = 0
            while process.poll() is None and time.monotonic() < give_up:
                sample = (5 + k % 50, 7 + k % 40)
                try:
                    if client.send(*sample):
                        sent.add(sample)
                except ConnectionError:
                    break
                k += 1
                time.sleep(1 / 200)
        output = process.communicate(timeout=60)[0]
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    assert process.returncode == 0, output
    return timing_path, sent


def test_lumora_shows_the_gaze_client_samples(recorded_run):
    timing_path, sent = recorded_run
    timing = lumora.read_timing(timing_path)
    assert timing.frames == FRAMES
    shown = set(zip(timing["gaze_x"].tolist(), timing["gaze_y"].tolist()))
    assert shown <= sent
    assert np.all(timing["sample_us"] > 0)


def test_read_timing_reads_columns_by_name_and_sums_them_up(tmp_path):
    # Columns in another order, one more, a missed refresh; nearest-rank percentiles by hand.
    ages = [3000, 1000, 2000, 9000, 4000]
    rows = ["present_us,frame,tracker_time,sample_us,interval_us,missed,gaze_x,gaze_y"]
    for k, age in enumerate(ages):
        present = 100000 + 16667 * k + (16667 if k >= 3 else 0)
        interval = 0 if k == 0 else present - (100000 + 16667 * (k - 1) + (16667 if k - 1 >= 3 else 0))
        rows.append(f"{present},{k},{k * 10},{present - age},{interval},{1 if k == 3 else 0},{k},{k}")
    rows.append(f"200000,5,50,0,100,0,0,0")  # no sample time: no gaze age
    path = tmp_path / "timing.csv"
    path.write_text("\n".join(rows) + "\n")
    timing = lumora.read_timing(path)
    assert timing.names[:3] == ["present_us", "frame", "tracker_time"]
    assert timing["tracker_time"].tolist() == [0, 10, 20, 30, 40, 50]
    figures = timing.summary
    assert figures["frames"] == 6 and figures["missed_refreshes"] == 1 and figures["frames_missing"] == 1
    assert (figures["gaze_age_median_ms"], figures["gaze_age_p95_ms"], figures["gaze_age_max_ms"]) == (3.0, 9.0, 9.0)
    assert figures["interval_median_ms"] == 16.667 and figures["interval_max_ms"] == 33.334
    assert figures["interval_p95_ms"] == 33.334


def test_read_timing_refuses_what_is_no_timing_record(tmp_path):
    path = tmp_path / "other.csv"
    path.write_text("a,b\n1,2\n")
    with pytest.raises(ValueError, match="no 'frame' column"):
        lumora.read_timing(path)
    path.write_text("frame,missed\n1\n")
    with pytest.raises(ValueError, match="line 2 has 1 fields"):
        lumora.read_timing(path)


def png_text_and_size(path):
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, text, size = 8, {}, None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            size = struct.unpack(">II", body[:8])
        elif kind == b"tEXt":
            key, _, value = body.partition(b"\0")
            text[key.decode("latin-1")] = value.decode("latin-1")
        elif kind == b"zTXt":
            key, _, value = body.partition(b"\0")
            text[key.decode("latin-1")] = zlib.decompress(value[1:]).decode("latin-1")
        at += 12 + length
    return text, size


def parse_figures(text):
    figures = {}
    for item in text.split("; "):
        name, value = item.split("=")
        figures[name] = math.nan if value == "n/a" else float(value)
    return figures


def assert_same_figures(read_back, expected):
    assert set(read_back) == set(expected)
    for name, value in expected.items():
        if isinstance(value, float) and math.isnan(value):
            assert math.isnan(read_back[name]), name
        else:  # milliseconds to 0.01, as the report writes them
            assert read_back[name] == float(f"{value:.2f}"), name


LATENCY = """connected to lumora at 127.0.0.1 port 7480; gaze A (10, 10), B (50, 40); probe (5, 5) of the 640 x 480 screen
the probe shows 0xFFFFFF for A and 0x000000 for B
switch 1 to B: 21.50 ms
switch 2 to A: 18.25 ms
switch 3 to B: not seen within 500 ms
switch 4 to A: 30.00 ms
stop-and-wait: 4 switches, 3 seen
send-to-pixel latency: median 21.50 ms, 95th percentile 30.00 ms, maximum 30.00 ms
"""


@pytest.mark.parametrize("name", ["report.png", "report.pdf"])
def test_report_of_a_recorded_run_gives_read_timings_figures(recorded_run, tmp_path, capsys, name):
    timing_path, _ = recorded_run
    latency = tmp_path / "latency.txt"
    latency.write_text(LATENCY)
    output = tmp_path / name
    arguments = [str(timing_path), "--latency", str(latency), "-o", str(output)]
    if name.endswith(".pdf"):  # as users call it
        # The report needs no compiled engine: a plain Python runs it, without the sanitizers' runtime.
        environment = {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}
        result = subprocess.run([sys.executable, "-m", "lumora.report"] + arguments, capture_output=True, text=True,
                                env=environment)
        assert result.returncode == 0, result.stderr
        said = result.stdout
    else:
        assert report.main(arguments) == 0
        said = capsys.readouterr().out
    expected = lumora.read_timing(timing_path).summary
    expected.update({"latency_switches": 4, "latency_unseen": 1, "latency_median_ms": 21.5,
                     "latency_p95_ms": 30.0, "latency_max_ms": 30.0})
    if name.endswith(".png"):
        text, size = png_text_and_size(output)
        assert size == (827, 1169)  # A4 at 100 dots per inch
        read_back = parse_figures(text["Lumora figures"])
    else:
        data = output.read_bytes()
        assert data.startswith(b"%PDF")
        match = re.search(rb"/Keywords \(([^)]*)\)", data)
        assert match, "no Keywords in the PDF's information"
        read_back = parse_figures(match.group(1).decode("ascii"))
    assert_same_figures(read_back, expected)
    assert f"gaze_age_median_ms={expected['gaze_age_median_ms']:.2f}" in said


def test_report_refuses_a_file_that_is_no_latency_output(recorded_run, tmp_path, capsys):
    timing_path, _ = recorded_run
    latency = tmp_path / "latency.txt"
    latency.write_text("nothing measured\n")
    assert report.main([str(timing_path), "--latency", str(latency), "-o", str(tmp_path / "r.pdf")]) == 1
    assert "not lumora-latency's output" in capsys.readouterr().err
