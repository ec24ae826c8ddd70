#!/usr/bin/env bash
# The worked example of docs/degrees.md: a central scotoma of 10 degrees radius for a viewer 57 cm
# from a 53 cm wide screen of 1280 x 1024 pixels, then lumora's start-up with the map (loops 0: no
# frame is shown), which must report the viewing distance back, and the table of what each map
# value keeps in cycles per degree, from mapgen --explain and from lumora.
# Usage: degrees.sh BUILD_FOLDER (the folder holding lumora, luvtool and mapgen)
set -euo pipefail
bin=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The commands of the page.
"$bin/mapgen" scotoma.bmp --movie 1280x1024 --kind scotoma --radius 10 \
    --distance-cm 57 --screen-cm 53 --screen-px 1280x1024 --preview scotoma.png | tee mapgen.txt
"$bin/luvtool" synth movie.luv --size 1280x1024 --frames 2
printf '%s\n' 'input_filename movie.luv' 'resmap_filename scotoma.bmp' \
    'video_width 1280' 'video_height 1024' 'loops 0' > degrees.lmr
grep -E '^(screen_width_cm|resmap_degrees) ' mapgen.txt >> degrees.lmr
"$bin/lumora" --no-error-box degrees.lmr | tee lumora.txt
# The table of docs/degrees.md's section on cycles per degree.
"$bin/mapgen" --explain --distance-cm 57 --screen-cm 53 --screen-px 1280 | tee explain.txt

# What the page says they print and make.
fail() { echo "degrees recipe: $*" >&2; exit 1; }
grep -qx 'scotoma.bmp: 2560 x 2048, scotoma' mapgen.txt || fail "mapgen did not make a 2560 x 2048 map"
grep -qx 'screen_width_cm 53.0000' mapgen.txt || fail "no screen_width_cm 53.0000 line"
grep -qx 'resmap_degrees 85.8349' mapgen.txt || fail "no resmap_degrees 85.8349 line"
grep -qF 'Viewing distance for this 85.83 degree resolution map is 57.00 cm.' lumora.txt ||
    fail "lumora did not report the 57 cm viewing distance"
[[ -s scotoma.png ]] || fail "no preview"
# lumora prints the same table (the distance is 57.00 cm once more, so 24.03 pixels per degree).
for line in 'What each map value keeps at 24.03 pixels per degree with 5 pyramid levels' \
    '  255         0                     12.01  -' '  128-254     1                      6.01  0 (2-253)' \
    '  16-31       4                      0.75  3 (2-244)'; do
    grep -qxF "$line" explain.txt || fail "mapgen --explain did not print: $line"
    grep -qxF "$line" lumora.txt || fail "lumora did not print: $line"
done
# The scotoma's edge: 10 degrees at 57 cm is 242.7 pixels from the map's middle pixel.
python3 - scotoma.bmp <<'PY' || fail "the scotoma's radius is not 243 pixels"
import struct, sys
data = open(sys.argv[1], 'rb').read()
offset, = struct.unpack_from('<I', data, 10)
width, height = struct.unpack_from('<ii', data, 18)
stride = (width + 3) // 4 * 4
def value(x, y):  # rows are stored bottom-up
    return data[offset + (height - 1 - y) * stride + x]
cx, cy = width // 2, height // 2
assert (width, height) == (2560, 2048)
assert value(cx + 242, cy) == 0 and value(cx, cy - 242) == 0
assert value(cx + 244, cy) == 255 and value(cx, cy + 244) == 255
PY
echo "degrees recipe: passed"
