#!/usr/bin/env bash
# Sharpens every file of a folder into another over the tasks of a job array:
# task i takes every Nth file from the i-th on (N tasks), all in one korvex
# call. A task stopped midway leaves only whole outputs; the same command
# again finishes only what is missing.
#
#   sbatch --array=0-7 sharpen-folder.sbatch IN OUT [korvex options]
#
#SBATCH --job-name=korvex-folder
#SBATCH --cpus-per-task=4
#SBATCH --output=korvex-folder-%A_%a.log
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: sbatch --array=0-N sharpen-folder.sbatch IN OUT [korvex options]" >&2; exit 2; }
in=$1 out=$2
shift 2
export LC_ALL=C  # the same order of the files on every node
task=$((${SLURM_ARRAY_TASK_ID:-0} - ${SLURM_ARRAY_TASK_MIN:-0}))
tasks=${SLURM_ARRAY_TASK_COUNT:-1}

mine=()
index=0
for file in "$in"/*; do
  [ -f "$file" ] || continue
  if [ $((index % tasks)) -eq "$task" ]; then mine+=("$file"); fi
  index=$((index + 1))
done
[ ${#mine[@]} -gt 0 ] || exit 0
mkdir -p "$out"
exec korvex "$@" "${mine[@]}" "$out"
