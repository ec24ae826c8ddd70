#!/usr/bin/env bash
# The route of docs/movies-and-maps.md from a lab's mp4 to a live run and to a foveated mp4, on a
# small clip made here: a 640 x 360 movie shown at its own size on a 1920 x 1080 screen 53 cm wide,
# the viewer 57 cm away. Without a screen (LUMORA_DISPLAY=headless) the live run plays on the
# in-memory display.
# Usage: mp4_route.sh BUILD_FOLDER (the folder holding lumora, lumora-foveate, luvtool and mapgen)
set -euo pipefail
bin=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A stand-in for the lab's clip (half a second at 30 frames per second) and a recorded gaze path.
"$bin/luvtool" synth source.luv --size 640x360 --frames 15
"$bin/luvtool" export source.luv clip.mp4 --rate 30
awk 'BEGIN { for (i = 0; i < 15; i++) print 180 + 20 * i, 180 }' > gaze.txt

# The commands of the page.
"$bin/mapgen" map.bmp --movie 640x360 --kind normal \
    --distance-cm 57 --screen-cm 53 --screen-px 1920x1080 | tee mapgen.txt
printf '%s\n' 'input_filename clip.mp4' 'resmap_filename map.bmp' \
    'video_width 1920' 'video_height 1080' 'loops 1' > live.lmr
grep -E '^(screen_width_cm|resmap_degrees) ' mapgen.txt >> live.lmr
"$bin/lumora" --no-error-box --movie-rate auto live.lmr | tee live.txt
"$bin/lumora-foveate" --gaze gaze.txt live.lmr foveated.mp4 | tee foveate.txt
"$bin/luvtool" import clip.mp4 clip.luv

# What the page says they print and make.
fail() { echo "mp4 recipe: $*" >&2; exit 1; }
grep -qx '640 X 360, 12 bpp, 15 frames' live.txt || fail "lumora did not decode the clip's 15 frames"
grep -qF 'Viewing distance for this 34.44 degree resolution map is 57.00 cm.' live.txt ||
    fail "lumora did not report the 57 cm viewing distance"
grep -qF 'Movie frames advance at 30.000 per second; the screen keeps its own pace.' live.txt ||
    fail "lumora did not take the clip's own rate"
grep -q 'bits/pixel$' live.txt || fail "the live run did not end with its bits/pixel line"
grep -qx 'Wrote 15 frames to "foveated.mp4"' foveate.txt || fail "lumora-foveate did not write 15 frames"
"$bin/luvtool" import foveated.mp4 check.luv
grep -qF '640 x 360, 15 frames, colour' <<<"$("$bin/luvtool" info check.luv)" || fail "foveated.mp4 is not 640 x 360 x 15"
grep -qF '640 x 360, 15 frames, colour' <<<"$("$bin/luvtool" info clip.luv)" || fail "clip.luv is not 640 x 360 x 15"
echo "mp4 recipe: passed"
