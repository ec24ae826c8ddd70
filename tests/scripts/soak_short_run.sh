#!/usr/bin/env bash
# A 15 s soak with no screen named: the script starts its own Xvfb, plays, ends lumora with one
# SIGTERM and prints its table. Skipped (77) where Xvfb is missing.
set -euo pipefail
soak=$1
bin=$2
python=$3
command -v Xvfb >/dev/null || { echo "Xvfb is missing"; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
port=$("$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printed=$(env -u DISPLAY -u WAYLAND_DISPLAY LUMORA_BIN="$bin" bash "$soak" 0.25 --port "$port" --out "$out" 2>&1) || {
  echo "$printed"
  exit 1
}
echo "$printed"
fail() { echo "FAILED: $1"; exit 1; }
grep -q '^No screen: a private Xvfb at 640x480 stands in for one' <<<"$printed" || fail "no word of the Xvfb"
grep -Eq '^window +frames +fps +missed refreshes +gaze age median ms +gaze age 95th ms$' <<<"$printed" || fail "no heading"
grep -Eq '^0-10 s +[0-9]+ +[0-9.]+ +[0-9]+ +[0-9.]+ +[0-9.]+$' <<<"$printed" || fail "no first window"
grep -Eq '^all +[0-9]+ ' <<<"$printed" || fail "no line for the whole run"
grep -Eq '^RSS at the start [1-9][0-9]* kB, at the end [1-9][0-9]* kB \([+-][0-9]+ kB\)$' <<<"$printed" || fail "no RSS"
cmp -s <(tail -n +2 "$out/report.txt") <(grep -A100 '^window' <<<"$printed") || fail "report.txt is not the table printed"
[[ -f "$out/timing.csv" ]] || fail "no timing record"
