# shellcheck shell=bash
# What render-job and batch-render both say of one render, sourced by both so that they agree.

# The render's name: its output's file name without the extension.
render_name() {
    local name
    name=$(basename -- "$1")
    printf '%s\n' "${name%.*}"
}

# The render's log, as render-job writes it: logs/NAME.log in the output's folder.
render_log() {
    printf '%s/logs/%s.log\n' "$(dirname -- "$1")" "$(render_name "$1")"
}

# Why a render failed: the last message lumora-foveate wrote in LOG; empty when it wrote none or
# there is no log.
failure_reason() {
    grep '^lumora-foveate: ' "$1" 2> /dev/null | tail -n 1 || true
}
