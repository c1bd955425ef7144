#!/usr/bin/env bash
# The Slurm job array script: it parses, a dry run of task 3 picks frame 3 and
# runs nothing, the series comes from the environment or the arguments and
# the dry run shows its command shell-quoted, and its tasks run one by one in
# a shuffled order (as an array spread over hosts would end) leave one folder
# per frame whose overview files merge into the frames in name order; the
# task of the missing frame ends with status 66. The dry run and the merge are
# the README's command lines. The array on a real cluster: slurm_cluster_test.
# Arguments: the build folder and the source folder.
# shellcheck source=series_fixture.sh
. "$(dirname "$0")/series_fixture.sh"

script=$source_dir/series/glowtab-array.sbatch
bash -n "$script" || fail "glowtab-array.sbatch does not parse"

slurm=$(readme_block "tested recipe: Slurm job array")
dry_run=$(printf '%s\n' "$slurm" | grep '^SLURM_ARRAY_TASK_ID=3 ' | sed 's/ *#.*//') ||
  fail "no dry run of task 3 in the README's Slurm block"
merge=$(printf '%s\n' "$slurm" | grep '^glowtab-merge-overview ') ||
  fail "no merge line in the README's Slurm block"
run_task() {
  # As sbatch runs a task: the submit folder as the current one, the task
  # number in the environment; the command from the README without --dry-run.
  local command=${dry_run/SLURM_ARRAY_TASK_ID=3/SLURM_ARRAY_TASK_ID=$1}
  bash -c "${command% --dry-run}"
}

folder=$(new_build_folder slurm)
make_series "$folder"
night=$folder/night
cd "$night" || fail "no folder $night"

shown=$(PATH=$folder:$PATH bash -c "$dry_run") || fail "the dry run failed"
expected_shown="task 3: frame night_3 in runs/night_3
(cd runs/night_3 && glowtab ../../night_3.pgm -I../../night_3.txt -D ../../dark.pgm -O4095 -WH > tables.txt)"
[ "$shown" = "$expected_shown" ] || fail "the dry run showed
$shown
not
$expected_shown"
[ ! -e runs ] || fail "the dry run made runs/"

# The series from the environment or the arguments (an argument wins), and
# the command shell-quoted: each case is the environment, the arguments and
# the command the dry run shows.
while IFS='|' read -r environment arguments shown_command; do
  # shellcheck disable=SC2086 # the case's words
  got=$(env SLURM_ARRAY_TASK_ID=815 $environment bash "$script" --dry-run $arguments | sed -n 2p)
  [ "$got" = "$shown_command" ] || fail "dry run with '$environment' and '$arguments' showed
$got
not
$shown_command"
done <<'EOF'
GLOWTAB_PATTERN=IMG_%04d||(cd runs/IMG_0815 && glowtab ../../IMG_0815.pgm -I../../IMG_0815.txt -D ../../dark.pgm -O4095 -WH > tables.txt)
GLOWTAB_PATTERN=IMG_%04d GLOWTAB_DARK= GLOWTAB_OPTIONS=-WH||(cd runs/IMG_0815 && glowtab ../../IMG_0815.pgm -I../../IMG_0815.txt -WH > tables.txt)
GLOWTAB_PATTERN=IMG_%04d GLOWTAB_DARK=/data/dark.pgm GLOWTAB=/opt/bin/glowtab|--pattern frame_%d -- -t16 -WH|(cd runs/frame_815 && /opt/bin/glowtab ../../frame_815.pgm -I../../frame_815.txt -D /data/dark.pgm -t16 -WH > tables.txt)
GLOWTAB_OPTIONS=-O4095|--dark darks/d.pgm|(cd runs/night_815 && glowtab ../../night_815.pgm -I../../night_815.txt -D ../../darks/d.pgm -O4095 > tables.txt)
GLOWTAB_OPTIONS=-E*|--pattern a$b;%d --|(cd runs/a\$b\;815 && glowtab ../../a\$b\;815.pgm -I../../a\$b\;815.txt -D ../../dark.pgm > tables.txt)
EOF
# Options from the variable split at blanks, with no file name expansion.
touch -- -E1 -E2
got=$(SLURM_ARRAY_TASK_ID=1 GLOWTAB_OPTIONS='-O4095   -WH  -E*' bash "$script" --dry-run | sed -n 2p)
[ "$got" = '(cd runs/night_1 && glowtab ../../night_1.pgm -I../../night_1.txt -D ../../dark.pgm -O4095 -WH -E\* > tables.txt)' ] ||
  fail "GLOWTAB_OPTIONS with blanks and a pattern gave $got"
rm -- -E1 -E2
# The shown command, run by a shell, gives glowtab exactly the words the task
# would, also for a frame name with blanks and a quote.
shown=$(SLURM_ARRAY_TASK_ID=2 GLOWTAB=words bash "$script" --dry-run --pattern "it's night %d" -- '-Ea b.eps' | sed -n 2p)
mkdir -p "$scratch/words/runs/it's night 2"
# shellcheck disable=SC2317 # words is called by the shown command
(cd "$scratch/words" && words() { printf '[%s]' "$@"; } && eval "$shown") || fail "the shown command failed: $shown"
got=$(cat "$scratch/words/runs/it's night 2/tables.txt")
[ "$got" = "[../../it's night 2.pgm][-I../../it's night 2.txt][-D][../../dark.pgm][-Ea b.eps]" ] ||
  fail "the shown command $shown gives the words $got"
# Refused with status 64: an unknown argument, a task number that is not a
# number, a pattern whose name leaves the runs/ folder, a missing value.
for case in "3|--bogus" "3x|--dry-run" "3|--dry-run --pattern ../%d" "3|--dry-run --pattern"; do
  status=0
  # shellcheck disable=SC2086 # the case's words
  SLURM_ARRAY_TASK_ID=${case%%|*} bash "$script" ${case#*|} >/dev/null 2>&1 || status=$?
  [ "$status" = 64 ] || fail "task ${case%%|*} with '${case#*|}' ended with $status, not 64"
done
unset SLURM_ARRAY_TASK_ID
if (bash "$script" >/dev/null 2>&1); then fail "the script ran without a task number"; fi

export PATH=$folder:$PATH
for task in $(seq 16 | shuf); do
  status=0
  run_task "$task" >"$scratch/task_$task.out" 2>&1 || status=$?
  want=0
  [ "$task" = 7 ] && want=66
  [ "$status" = "$want" ] || fail "task $task ended with $status, not $want: $(cat "$scratch/task_$task.out")"
  [ ! -s "$scratch/task_$task.out" ] || fail "task $task wrote to its log: $(cat "$scratch/task_$task.out")"
done
grep -qx "The Main Frame not found." runs/night_7/tables.txt || fail "runs/night_7/tables.txt lacks the message"
[ ! -e runs/night_7/overview_gtb.txt ] || fail "the failed task wrote an overview line"
grep -q "^# Blue average=" runs/night_3/tables.txt || fail "runs/night_3/tables.txt is not the whole tables"

bash -c "$merge" || fail "the merge failed"
measured=(1 2 3 4 5 6 8 9 10 11 12 13 14 15 16)
[ "$(cat overview_merged.txt)" = "$(expected_overview "${measured[@]}")" ] ||
  fail "the merged overview differs from the frames measured in name order"

# A task run again replaces its folder's line instead of adding one.
run_task 3 || fail "task 3 run again failed"
[ "$(wc -l < runs/night_3/overview_gtb.txt)" = 3 ] || fail "task 3 run again added to its overview file"
echo "PASS"
