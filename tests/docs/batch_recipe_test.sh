#!/usr/bin/env bash
# The batch recipe of docs/offline-renderer.md (examples/batch/) through GNU parallel on this
# machine: 2 movies x 2 recordings, 2 renders at once, one recording too short for the longer
# movie. Three outputs appear, the failure is in the joblog and the summary, nothing is left of it;
# once the recording is fixed, --resume-failed renders that one alone; the Slurm task of a line
# renders the same bytes as parallel did. Names with spaces on the way.
# Usage: batch_recipe_test.sh BUILD_FOLDER (the folder holding lumora-foveate, luvtool and mapgen)
set -euo pipefail
if ! command -v parallel > /dev/null; then
    echo "batch recipe: skipped: GNU parallel is not installed (scripts/deps installs it)"
    exit 77
fi
bin=$(cd "$1" && pwd)
batch=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../examples/batch" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work  # parallel keeps its own files under ~/.parallel: not the user's, and no user's settings
export LUMORA_FOVEATE=$bin/lumora-foveate
fail() {
    echo "batch recipe: $*" >&2
    exit 1
}

# Two movies of 4 and 8 frames at 30 per second, a map, and two recordings: r1 covers both movies,
# r2 ends at 150 ms, after the short movie's last frame (100 ms) and before the long one's (233 ms).
mkdir "$work/lab data"
cd "$work/lab data"
"$bin/luvtool" synth a.luv --size 32x24 --frames 4 > /dev/null
"$bin/luvtool" synth b.luv --size 32x24 --frames 8 > /dev/null
"$bin/luvtool" export a.luv a.mp4 --rate 30 > /dev/null
"$bin/luvtool" export b.luv "b movie.mp4" --rate 30 > /dev/null
"$bin/mapgen" map.bmp --size 64x48 --kind normal --degrees 12 > /dev/null
printf '%s\n' 'resmap_filename map.bmp' 'loops 1' > run.lmr
samples() { awk -v end="$1" 'BEGIN { print "time_ms,x,y"; for (t = 0; t <= end; t += 10) print t "," 8 + t / 20 "," 12 }'; }
samples 300 > r1.csv
samples 150 > r2.csv
printf '%s\n' a.mp4 'b movie.mp4' > movies.txt
printf '%s\n' r1.csv $'r2.csv\t0' > recordings.txt
cd "$work"

render() {
    "$batch/batch-render" --jobs 2 "$@" "lab data/movies.txt" "lab data/recordings.txt" "lab data/run.lmr" out \
        -- --preset ultrafast --encoder-threads 2
}
status=0
render > first.out 2> first.err || status=$?
[[ $status -eq 1 ]] || fail "the batch with a failing render ended with status $status, not 1: $(cat first.err)"

# Three outputs, and of the failed render nothing but its log: no partial movie, no temporary file.
listing=$(cd out && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
[[ $listing == "./a__r1.mp4 ./a__r2.mp4 ./b movie__r1.mp4 ./joblog.txt ./jobs.tsv ./logs ./logs/a__r1.log ./logs/a__r2.log ./logs/b movie__r1.log ./logs/b movie__r2.log " ]] ||
    fail "out/ holds: $listing"
"$bin/luvtool" import "out/b movie__r1.mp4" check.luv > /dev/null
grep -qF '32 x 24, 8 frames, colour' <<<"$("$bin/luvtool" info check.luv)" || fail "b movie__r1.mp4 is not the 8 frames of b movie.mp4"

# The joblog: job 4 (b movie with r2) failed with status 1; the two first ran at once.
awk -F'\t' '$1 == 4 && $7 == 1 && index($9, "b movie.mp4") && index($9, "r2.csv") { found = 1 } END { exit !found }' \
    out/joblog.txt || fail "the joblog does not say that job 4 failed: $(cat out/joblog.txt)"
awk -F'\t' '$1 == 1 { end1 = $3 + $4 } $1 == 2 { start2 = $3 } END { exit !(start2 < end1) }' out/joblog.txt ||
    fail "the first two renders did not run at once: $(cat out/joblog.txt)"
reason="lab data/r2.csv:17: the samples end at 150 ms, before the movie's last frame at 233.333 ms (frame 8 of 8)"
grep -qF "batch-render: 1 of 4 renders failed and 0 did not run (joblog $work/out/joblog.txt):" first.err ||
    fail "no summary: $(cat first.err)"
grep -qF "  b movie__r2: job 4, exit status 1, signal 0: lumora-foveate: $work/$reason" first.err ||
    fail "the summary does not name the failure and its reason: $(cat first.err)"
grep -qF "a__r1: " first.out || fail "the renders that went well say nothing: $(cat first.out)"

# The lists may not change under --resume-failed: the joblog numbers the lines of the manifest.
cp "lab data/movies.txt" movies.kept
echo b.luv >> "lab data/movies.txt"
status=0
render --resume-failed > changed.out 2> changed.err || status=$?
[[ $status -eq 1 ]] && grep -qF "the lists now give other renders than $work/out/jobs.tsv" changed.err ||
    fail "--resume-failed took changed lists: $status, $(cat changed.err)"
mv movies.kept "lab data/movies.txt"

# The recording fixed, --resume-failed renders only the missing one, leaving the others as they were.
samples 300 > "lab data/r2.csv"
before=$(stat -c '%i %Y %s %n' out/*.mp4)
render --resume-failed > second.out 2> second.err || fail "the resumed batch failed: $(cat second.err)"
grep -qx "batch-render: all 4 renders done in $work/out" second.out || fail "no summary: $(cat second.out)"
[[ $(stat -c '%i %Y %s %n' out/a__r1.mp4 out/a__r2.mp4 "out/b movie__r1.mp4") == "$before" ]] ||
    fail "--resume-failed touched the finished outputs"
[[ $(grep -c . out/joblog.txt) -eq 6 ]] && tail -n 1 out/joblog.txt | awk -F'\t' '{ exit !($1 == 4 && $7 == 0) }' ||
    fail "--resume-failed ran other jobs than job 4: $(cat out/joblog.txt)"
[[ -f "out/b movie__r2.mp4" ]] || fail "b movie__r2.mp4 was not rendered"

# A Slurm array task runs line 1 with the same command and makes the same bytes.
mv out/a__r1.mp4 parallel.mp4
SLURM_ARRAY_TASK_ID=1 SLURM_CPUS_PER_TASK=2 LUMORA_BATCH_DIR=$batch \
    bash "$batch/render.sbatch" out/jobs.tsv "lab data/run.lmr" --preset ultrafast --encoder-threads 2 > slurm.out
cmp -s out/a__r1.mp4 parallel.mp4 || fail "the Slurm task's a__r1.mp4 differs from parallel's"
echo "batch recipe: passed"
