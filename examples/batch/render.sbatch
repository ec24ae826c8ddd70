#!/usr/bin/env bash
# A Slurm array job: task N renders line N of a batch's manifest (make-jobs) with render-job, the
# command GNU parallel runs in batch-render. Submit from the folder holding examples/ (or set
# LUMORA_BATCH_DIR to the folder of render-job: Slurm runs a copy of this script, not this file):
#
#   examples/batch/make-jobs movies.txt recordings.txt out > jobs.tsv
#   sbatch --array=1-$(wc -l < jobs.tsv)%20 examples/batch/render.sbatch jobs.tsv run.lmr \
#       --preset veryfast --encoder-threads 2
#
# (%20: at most 20 renders at once). The arguments after the parameter file go to lumora-foveate;
# --threads is the task's processors (--cpus-per-task) unless given. The tasks that failed:
#   sacct -j JOBID --format=JobID,State,ExitCode | grep -v COMPLETED
# and their logs in out/logs/; submitting the same array again renders only the outputs missing.
#
#SBATCH --job-name=lumora-foveate
#SBATCH --cpus-per-task=2
#SBATCH --mem=4G
#SBATCH --time=02:00:00
#SBATCH --output=slurm-%A_%a.out
set -euo pipefail

if [[ $# -lt 2 ]]; then
    echo "usage: sbatch --array=1-N render.sbatch MANIFEST PARAMETERS [LUMORA_FOVEATE_OPTION...]" >&2
    exit 2
fi
manifest=$1
parameters=$2
shift 2
task=${SLURM_ARRAY_TASK_ID:?"render.sbatch: no array task: submit it with sbatch --array=1-N (N: the lines of $manifest)"}
line=$(sed -n "${task}p" -- "$manifest")
if [[ -z $line ]]; then
    echo "render.sbatch: $manifest has no line $task" >&2
    exit 1
fi
IFS=$'\t' read -r movie recording start output <<< "$line"

# lumora-foveate shares each frame's work among the processors Slurm gave the task (1 to 8).
threads=()
if [[ -n ${SLURM_CPUS_PER_TASK:-} ]]; then
    threads=(--threads "$((SLURM_CPUS_PER_TASK < 8 ? SLURM_CPUS_PER_TASK : 8))")
fi
batch_dir=${LUMORA_BATCH_DIR:-${SLURM_SUBMIT_DIR:-.}/examples/batch}
exec "$batch_dir/render-job" "$parameters" "$movie" "$recording" "$start" "$output" "${threads[@]}" "$@"
