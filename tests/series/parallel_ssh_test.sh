#!/usr/bin/env bash
# The README's two recipes for several hosts, run as written with GNU parallel
# over ssh on two hosts of this machine (node1 on 127.0.0.1, node2 on
# 127.0.0.2, each with a home folder of its own) on the 16-frame series with
# night_7.pgm missing. Both forms: the jobs ran on both hosts, the job log
# holds night_7's 66, the merge equals the one-machine recipe's. Without a
# shared folder, rsync's own logs show the dark frame sent once to each host
# and every frame once, and --cleanup leaves nothing on the hosts.
# Arguments: the build folder and the source folder.
# shellcheck source=series_fixture.sh
. "$(dirname "$0")/series_fixture.sh"
# shellcheck source=ssh_hosts.sh
. "$(dirname "$0")/ssh_hosts.sh"

test_name=Series.parallel_ssh
need_commands "$test_name" parallel ssh ssh-keygen rsync unshare python3
[ -x /usr/sbin/sshd ] || skip "$test_name" "sshd (openssh-server) is not installed"
[ "$(id -u)" = 0 ] || skip "$test_name" "a mount namespace per sshd needs root"

shared=$(readme_block "tested recipe: series over several hosts, shared folder")
unshared=$(readme_block "tested recipe: series over several hosts, no shared folder")
expected=$(one_machine_merge)

folder=$(new_build_folder ssh)
hosts=$scratch/hosts
at_exit+=(stop_ssh_hosts)
start_ssh_hosts "$hosts" "$folder:/usr/local/bin:/usr/bin:/bin"
home_of() { printf '%s\n' "$hosts/$1/home"; }

# The job log's hosts, exit statuses and the failed job: JOBS jobs on HOSTS
# (blank-separated, sorted) and one failed job, night_7's, with 66.
check_job_log() {
  local form=$1 log=$2 hosts_wanted=$3 jobs
  jobs=$(awk -F'\t' 'NR > 1' "$log" | wc -l)
  [ "$jobs" = 16 ] || fail "[$form] $jobs jobs in the job log, not 16"
  local hosts_seen
  hosts_seen=$(awk -F'\t' 'NR > 1 { print $2 }' "$log" | sort -u | tr '\n' ' ')
  [ "$hosts_seen" = "$hosts_wanted " ] || fail "[$form] jobs ran on '$hosts_seen', not on '$hosts_wanted'"
  local failed
  failed=$(awk -F'\t' 'NR > 1 && $7 != 0 { print $7, $9 }' "$log")
  [[ $failed == "66 mkdir -p runs/night_7 && "* ]] || fail "[$form] the failed jobs in the job log: '$failed'"
  echo "[$form] job log: jobs per host, then the failed one:"
  awk -F'\t' 'NR > 1 { print $2 }' "$log" | sort | uniq -c | sed 's/^/  /'
  echo "  $failed"
}

# The shared folder: the series folder, outside the hosts' home folders, is
# at the same path on every host.
make_series "$folder"
(cd "$folder" && PATH=$folder:$PATH bash -c "$shared") >"$scratch/shared.out" 2>"$scratch/shared.err" ||
  true  # parallel's status is the number of failed jobs
check_job_log "shared folder" "$folder/night/jobs.log" ": node1 node2"
[ "$(cat "$folder/night/overview_merged.txt")" = "$expected" ] ||
  fail "[shared folder] the merged overview differs from the one-machine recipe's:
$(diff <(printf '%s\n' "$expected") "$folder/night/overview_merged.txt")
$(cat "$scratch/shared.err")"
for node in node1 node2; do
  [ -z "$(ls -A "$(home_of $node)")" ] || fail "[shared folder] the jobs wrote into the home folder of $node"
done

# No shared folder: a fresh series; every input reaches a host through rsync,
# whose logs on this side and on each host (in the host's own home folder)
# list every file it sent or received.
rm -rf "$folder/night"
make_series "$folder"
# The home folder has the same path on every host, and is each host's own.
home=$(getent passwd "$(id -un)" | cut -d: -f6)
export PARALLEL_RSYNC_OPTS="-rlDzR --log-file=$scratch/rsync.log --remote-option=--log-file=$home/rsync.log"
(cd "$folder" && PATH=$folder:$PATH bash -c "$unshared") >"$scratch/unshared.out" 2>"$scratch/unshared.err" ||
  true
check_job_log "no shared folder" "$folder/night/jobs.log" "node1 node2"
[ "$(cat "$folder/night/overview_merged.txt")" = "$expected" ] ||
  fail "[no shared folder] the merged overview differs from the one-machine recipe's:
$(diff <(printf '%s\n' "$expected") "$folder/night/overview_merged.txt")
$(cat "$scratch/unshared.err")"
grep -qx "The Main Frame not found." "$folder/night/runs/night_7/tables.txt" ||
  fail "[no shared folder] night_7's tables did not come back with the message"

# Files received by a host, from its rsync log (">f": a file received).
received() { grep -E '>f[^ ]* ' "$(home_of "$1")/rsync.log" | sed 's/.*>f[^ ]* //'; }
sent_dark=$(grep -cE '<f[^ ]* dark\.pgm$' "$scratch/rsync.log" || true)
echo "[no shared folder] rsync sent dark.pgm $sent_dark times; per host, files received:"
total_frames=0
for node in node1 node2; do
  dark=$(received $node | grep -cx dark.pgm || true)
  frames=$(received $node | grep -cE '^night_[0-9]+\.pgm$' || true)
  infos=$(received $node | grep -cE '^night_[0-9]+\.txt$' || true)
  jobs=$(awk -F'\t' -v node=$node 'NR > 1 && $2 == node' "$folder/night/jobs.log" | wc -l)
  echo "  $node: dark.pgm $dark, frames $frames, info files $infos, for $jobs jobs"
  [ "$dark" = 1 ] || fail "[no shared folder] $node received dark.pgm $dark times, not once"
  [ "$infos" = "$jobs" ] || fail "[no shared folder] $node received $infos info files for $jobs jobs"
  total_frames=$((total_frames + frames))
  # --cleanup removed everything parallel put there; rsync's log is the test's.
  left=$(cd "$(home_of $node)" && find . -mindepth 1 ! -name rsync.log)
  [ -z "$left" ] || fail "[no shared folder] --cleanup left on $node: $left"
done
[ "$sent_dark" = 2 ] || fail "[no shared folder] rsync sent dark.pgm $sent_dark times, not once per host"
[ "$total_frames" = 15 ] || fail "[no shared folder] the hosts received $total_frames frames, not the 15 there are"

stop_ssh_hosts || fail "an sshd is still running"
echo "PASS"
