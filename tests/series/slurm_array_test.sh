#!/usr/bin/env bash
# The Slurm job array script: it parses, a dry run of task 3 picks frame 3 and
# runs nothing, and its tasks run one by one in a shuffled order (as an array
# spread over hosts would end) leave one folder per frame whose overview files
# merge into the frames in name order; the task of the missing frame ends with
# status 66. The dry run and the merge are the README's command lines.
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
