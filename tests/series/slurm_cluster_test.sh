#!/usr/bin/env bash
# The README's Slurm recipes on a real single-node cluster with accounting:
# the array over the 16-frame series with night_7.pgm missing ends with task
# 7 FAILED 66:0 and the 15 others COMPLETED 0:0 in sacct, the merge of the
# tasks' overview files equals the one-machine recipe's, and once the frame is
# back the resubmission of task 7 alone completes the series.
# Arguments: the build folder and the source folder.
# shellcheck source=series_fixture.sh
. "$(dirname "$0")/series_fixture.sh"
# shellcheck source=slurm_cluster.sh
. "$(dirname "$0")/slurm_cluster.sh"

test_name=Series.slurm_cluster
need_commands "$test_name" munged mariadbd mariadb-install-db mariadb-admin slurmdbd slurmctld slurmd \
  sbatch sacct sinfo python3 timeout
[ "$(id -u)" = 0 ] || skip "$test_name" "the Slurm daemons need root to start the tasks"

first=$(readme_block "tested recipe: Slurm job array")
again=$(readme_block "tested recipe: Slurm job array, failed task again")

# munged checks that every folder above its socket is open to others.
chmod 755 "$scratch"
at_exit+=(stop_slurm_cluster)
start_slurm_cluster "$scratch/cluster"

folder=$(new_build_folder slurm)
make_series "$folder"
night=$folder/night
export PATH=$folder:$PATH

# sacct's lines of a job, one per array task (-X: no steps), blanks squeezed.
# The job's end reaches the accounting shortly after sbatch --wait returns:
# wait until TASKS tasks are there and none is still pending or running.
task_states() {
  local job=$1 tasks=$2 lines tries
  for tries in $(seq 60); do
    lines=$(sacct -X -n -P -j "$job" -o JobID,State,ExitCode)
    if [ "$(printf '%s\n' "$lines" | grep -c .)" = "$tasks" ] &&
      ! printf '%s\n' "$lines" | grep -qE '\|(PENDING|RUNNING|COMPLETING)\|'; then
      printf '%s\n' "$lines" | sort -t'|' -k1,1V
      return
    fi
    sleep 0.5
  done
  fail "sacct does not show $tasks finished tasks of job $job: $lines"
}

# The README's first block, in the build folder as written (it goes to night/);
# the job id it got from sbatch is kept for the checks.
(cd "$folder" && bash -c "$first"$'\n''printf "%s\n" "$job" > "$1"' recipe "$scratch/job_id") >"$scratch/first.out" 2>"$scratch/first.err" ||
  true  # the status is the merge's; sbatch --wait's 66 is checked through sacct
job=$(cat "$scratch/job_id")
[[ $job =~ ^[0-9]+$ ]] || fail "sbatch gave no job id: $(cat "$scratch/first.err")"
echo "sbatch --array=1-16: job id $job"
echo "sacct -j $job --format=JobID,State,ExitCode:"
sacct -j "$job" --format=JobID,State,ExitCode

states=$(task_states "$job" 16)
expected_states=$(for n in $(seq 16); do
  if [ "$n" = 7 ]; then echo "${job}_$n|FAILED|66:0"; else echo "${job}_$n|COMPLETED|0:0"; fi
done)
[ "$states" = "$expected_states" ] || fail "the tasks in sacct:
$states
expected:
$expected_states"
# The README's own listing of the failed tasks: task 7 alone.
listed=$(grep -v '^task 3: \|^(cd runs/night_3 ' "$scratch/first.out" | tr -s ' ' | sed 's/^ //; s/ $//')
[ "$listed" = "${job}_7 FAILED 66:0" ] || fail "the README's sacct line listed '$listed'"
grep -qx "The Main Frame not found." "$night/runs/night_7/tables.txt" || fail "runs/night_7/tables.txt lacks the message"

expected=$(one_machine_merge)
[ "$(cat "$night/overview_merged.txt")" = "$expected" ] ||
  fail "the merged overview of the array differs from the one-machine recipe's:
$(diff <(printf '%s\n' "$expected") "$night/overview_merged.txt")"

# The frame found again: task 7 alone, then all 16 frames merge.
(cd "$folder" && ./make_sample night 7 >/dev/null)
(cd "$night" && bash -c "$again"$'\n''printf "%s\n" "$job" > "$1"' recipe "$scratch/job_id") >"$scratch/again.out" 2>"$scratch/again.err" ||
  fail "the resubmission of task 7 failed: $(cat "$scratch/again.err")"
job=$(cat "$scratch/job_id")
echo "sbatch --array=7: job id $job"
sacct -j "$job" --format=JobID,State,ExitCode
[ "$(task_states "$job" 1)" = "${job}_7|COMPLETED|0:0" ] || fail "task 7 run again did not complete"
[ "$(wc -l < "$night/runs/night_7/overview_gtb.txt")" = 3 ] || fail "runs/night_7/overview_gtb.txt is not one run's lines"
[ "$(cat "$night/overview_merged.txt")" = "$(expected_overview $(seq 16))" ] ||
  fail "after task 7 ran again the merged overview is not all 16 frames in name order"

stop_slurm_cluster || fail "a daemon of the cluster is still running"
echo "PASS"
