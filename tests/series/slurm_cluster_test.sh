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

# Waits until sacct shows job JOB's array tasks (-X: no steps) as EXPECTED
# (lines JobID|State|ExitCode in task order). The accounting follows the
# controller with a lag of a second or two after sbatch --wait returns: a
# task may still be missing, unfinished, or listed without its task number.
expect_tasks() {
  local job=$1 expected=$2 lines
  for _ in $(seq 60); do
    lines=$(sacct -X -n -P -j "$job" -o JobID,State,ExitCode | sort -t'|' -k1,1V)
    [ "$lines" = "$expected" ] && return 0
    sleep 0.5
  done
  fail "the tasks of job $job in sacct:
$lines
expected:
$expected"
}

# The README's first block, in the build folder as written (it goes to night/);
# the job id it got from sbatch is kept for the checks.
(cd "$folder" && bash -c "$first"$'\n''printf "%s\n" "$job" > "$1"' recipe "$scratch/job_id") >"$scratch/first.out" 2>"$scratch/first.err" ||
  true  # the status is the merge's; sbatch --wait's 66 is checked through sacct
job=$(cat "$scratch/job_id")
[[ $job =~ ^[0-9]+$ ]] || fail "sbatch gave no job id: $(cat "$scratch/first.err")"
echo "sbatch --array=1-16: job id $job"

expect_tasks "$job" "$(for n in $(seq 16); do
  if [ "$n" = 7 ]; then echo "${job}_$n|FAILED|66:0"; else echo "${job}_$n|COMPLETED|0:0"; fi
done)"
echo "sacct -j $job --format=JobID,State,ExitCode:"
sacct -j "$job" --format=JobID,State,ExitCode
# The README's own listing of the failed tasks: task 7 alone. Should the
# accounting have lagged behind sbatch --wait, the same line is run again now
# that it holds every task as it should.
squeeze() { tr -s ' ' | sed 's/^ //; s/ $//'; }
listed=$(grep -v '^task 3: \|^(cd runs/night_3 ' "$scratch/first.out" | squeeze)
if [ "$listed" != "${job}_7 FAILED 66:0" ]; then
  echo "the README's sacct line listed '$listed' right after sbatch; again:"
  sacct_line=$(printf '%s\n' "$first" | grep '^sacct ') || fail "no sacct line in the README's Slurm block"
  listed=$(cd "$night" && job=$job bash -c "$sacct_line" | squeeze)
fi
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
expect_tasks "$job" "${job}_7|COMPLETED|0:0"
echo "sacct -j $job --format=JobID,State,ExitCode:"
sacct -j "$job" --format=JobID,State,ExitCode
[ "$(wc -l < "$night/runs/night_7/overview_gtb.txt")" = 3 ] || fail "runs/night_7/overview_gtb.txt is not one run's lines"
[ "$(cat "$night/overview_merged.txt")" = "$(expected_overview $(seq 16))" ] ||
  fail "after task 7 ran again the merged overview is not all 16 frames in name order"

stop_slurm_cluster || fail "a daemon of the cluster is still running"
echo "PASS"
