#!/usr/bin/env bash
# A Slurm job array that measures a series of frames with glowtab, one frame
# per array task: the task number is the frame number. Submit it from the
# folder that holds the frames, their info files and the dark frame:
#
#   sbatch --array=1-16 path/to/glowtab-array.sbatch
#
# Task N measures the frame named by the frame pattern with N (night_3.pgm
# and night_3.txt for task 3) in a folder of its own, runs/night_3/, which
# gets the tables (tables.txt) and that run's overview_gtb.txt. The task ends
# with glowtab's exit status, so that sacct lists the failed frames. Merge the
# overview files when the array is done:
#
#   glowtab-merge-overview runs/*/overview_gtb.txt > overview_merged.txt
#
# The series is described by arguments (after the script's name on sbatch's
# command line) or by the environment, which sbatch passes on to the tasks;
# an argument wins over the environment:
#
#   --pattern P     GLOWTAB_PATTERN   frame names from the task number, a
#                                     printf format giving a name without
#                                     '/' (night_%d; IMG_%04d for IMG_0815,
#                                     with --array=801-900)
#   --dark FILE     GLOWTAB_DARK      the dark frame, in the series folder or
#                                     with an absolute path (dark.pgm); an
#                                     empty name measures without one
#   -- OPTION...    GLOWTAB_OPTIONS   glowtab's other options (-O4095 -WH); the
#                                     variable is split at blanks, the
#                                     arguments are taken as they are
#                   GLOWTAB           the program (glowtab, from the PATH)
#
#   sbatch --array=801-900 glowtab-array.sbatch --pattern IMG_%04d --dark '' -- -WH -t16
#
# With --dry-run the task prints the frame it picked and the command it would
# run, shell-quoted, and leaves everything as it is:
#
#   SLURM_ARRAY_TASK_ID=3 bash glowtab-array.sbatch --dry-run
#
#SBATCH --job-name=glowtab
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --mem=256M
#SBATCH --time=00:10:00
set -euo pipefail

usage() {
  echo "usage: glowtab-array.sbatch [--dry-run] [--pattern PATTERN] [--dark FILE] [-- GLOWTAB_OPTION...]" >&2
  exit 64
}

pattern=${GLOWTAB_PATTERN-night_%d}
dark=${GLOWTAB_DARK-dark.pgm}
# Split at blanks, without expanding file name patterns.
read -r -a options <<< "${GLOWTAB_OPTIONS--O4095 -WH}"
program=${GLOWTAB:-glowtab}
dry_run=false
while [ $# -gt 0 ]; do
  case $1 in
    --dry-run) dry_run=true ;;
    --pattern) [ $# -ge 2 ] || usage; pattern=$2; shift ;;
    --dark) [ $# -ge 2 ] || usage; dark=$2; shift ;;
    --) shift; options=("$@"); break ;;
    *) usage ;;
  esac
  shift
done

task=${SLURM_ARRAY_TASK_ID:?"run this as a Slurm array task (sbatch --array=...), or set SLURM_ARRAY_TASK_ID"}
case $task in
  '' | *[!0-9]*) echo "glowtab-array.sbatch: task number '$task' is not a number" >&2; exit 64 ;;
esac
# shellcheck disable=SC2059 # the pattern is the format on purpose
printf -v frame -- "$pattern" "$task"
case $frame in
  '' | */* | . | ..) echo "glowtab-array.sbatch: pattern '$pattern' gives the frame name '$frame'" >&2; exit 64 ;;
esac
folder=runs/$frame

# The task runs in its folder, two levels below the series folder.
from_task() {
  case $1 in
    /*) printf '%s\n' "$1" ;;
    *) printf '../../%s\n' "$1" ;;
  esac
}
command=("$program" "$(from_task "$frame.pgm")" "-I$(from_task "$frame.txt")")
if [ -n "$dark" ]; then command+=(-D "$(from_task "$dark")"); fi
command+=("${options[@]}")

cd "${SLURM_SUBMIT_DIR:-.}"
if $dry_run; then
  printf 'task %s: frame %s in %s\n' "$task" "$frame" "$folder"
  quoted=$(printf ' %q' "${command[@]}")
  printf '(cd %q && %s > tables.txt)\n' "$folder" "${quoted# }"
  exit 0
fi

mkdir -p "$folder"
cd "$folder"
# The folder belongs to this frame alone: a task run again replaces its line.
rm -f overview_gtb.txt
exec "${command[@]}" > tables.txt
