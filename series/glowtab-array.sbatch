#!/usr/bin/env bash
# A Slurm job array that measures a series of frames with glowtab, one frame
# per array task: the task number is the frame number. Submit it from the
# folder that holds the frames, their info files and the dark frame:
#
#   sbatch --array=1-16 path/to/glowtab-array.sbatch
#
# Task N measures the frame named by FRAME_PATTERN with N (night_3.pgm and
# night_3.txt for task 3) in a folder of its own, runs/night_3/, which gets
# the tables (tables.txt) and that run's overview_gtb.txt. The task ends with
# glowtab's exit status, so that sacct lists the failed frames. Merge the
# overview files when the array is done:
#
#   glowtab-merge-overview runs/*/overview_gtb.txt > overview_merged.txt
#
# With --dry-run the task prints the frame it picked and the command it would
# run, and leaves everything as it is:
#
#   SLURM_ARRAY_TASK_ID=3 bash glowtab-array.sbatch --dry-run
#
#SBATCH --job-name=glowtab
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --mem=256M
#SBATCH --time=00:10:00
set -euo pipefail

# Edit these for the series. Frame names from the task number: night_%d for
# the sample series, IMG_%04d for IMG_0815 (submit with --array=801-900).
FRAME_PATTERN='night_%d'
# glowtab's options besides the frame and its info file, written as seen from
# a task's folder, two levels below the series folder.
OPTIONS=(-D ../../dark.pgm -O4095 -WH)
GLOWTAB=glowtab

dry_run=false
if [ "${1:-}" = "--dry-run" ]; then dry_run=true; fi

task=${SLURM_ARRAY_TASK_ID:?"run this as a Slurm array task (sbatch --array=...), or set SLURM_ARRAY_TASK_ID"}
# shellcheck disable=SC2059 # the pattern is the format on purpose
printf -v frame -- "$FRAME_PATTERN" "$task"
folder=runs/$frame
command=("$GLOWTAB" "../../$frame.pgm" "-I../../$frame.txt" "${OPTIONS[@]}")

cd "${SLURM_SUBMIT_DIR:-.}"
if $dry_run; then
  echo "task $task: frame $frame in $folder"
  echo "(cd $folder && ${command[*]} > tables.txt)"
  exit 0
fi

mkdir -p "$folder"
cd "$folder"
# The folder belongs to this frame alone: a task run again replaces its line.
rm -f overview_gtb.txt
exec "${command[@]}" > tables.txt
