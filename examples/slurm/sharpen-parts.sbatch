#!/usr/bin/env bash
# Sharpens one long YUV4MPEG2 clip in parts over the tasks of a job array:
# task i writes PER frames from frame i*PER on to PARTS/part-00000i.y4m, and
# the array's last task every frame from there to the end, so that the parts
# cover the clip whatever its length (parts past its end hold the stream
# header alone). A finished part is whole and is not made again; join the
# parts with examples/join-parts once every task has finished.
#
#   sbatch --array=0-7 sharpen-parts.sbatch CLIP.y4m PARTS PER [korvex options]
#
#SBATCH --job-name=korvex-parts
#SBATCH --cpus-per-task=4
#SBATCH --output=korvex-parts-%A_%a.log
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: sbatch --array=0-N sharpen-parts.sbatch CLIP.y4m PARTS PER [korvex options]" >&2; exit 2; }
clip=$1 parts=$2 per=$3
shift 3
task=$((${SLURM_ARRAY_TASK_ID:-0} - ${SLURM_ARRAY_TASK_MIN:-0}))
last=$((${SLURM_ARRAY_TASK_MAX:-0} - ${SLURM_ARRAY_TASK_MIN:-0}))

part=$(printf '%s/part-%06d.y4m' "$parts" "$task")
if [ -e "$part" ]; then
  echo "$part: done already"
  exit 0
fi
count=$per
[ "$task" -lt "$last" ] || count=""
mkdir -p "$parts"
exec korvex "$@" --frames "$((task * per)):$count" "$clip" "$part"
