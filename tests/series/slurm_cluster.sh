# shellcheck shell=bash
# A single-node Slurm cluster with accounting, for the tests (sourced after
# series_fixture.sh). start_slurm_cluster FOLDER starts munged, a MariaDB in
# FOLDER/mysql, slurmdbd, slurmctld and slurmd, every one of them in the
# foreground of a background job of this shell, with every key, socket,
# state, spool, pid and log file in FOLDER, listening on 127.0.0.1 only, on
# ports free when it starts. It exports SLURM_CONF, so that sbatch, sinfo and
# sacct talk to this cluster, and returns when sinfo shows the node idle.
# The daemons run as the user of the test (as root in CI): SlurmUser and
# SlurmdUser are that user, MariaDB's root account is its own. No cgroups:
# processes are tracked through /proc. stop_slurm_cluster stops them by their
# process ids and fails when one is left.

slurm_pids=()
slurm_dir=

# Waits up to 60 seconds for the command given to succeed; fails with the
# last lines of LOG otherwise.
wait_for() {
  local what=$1 log=$2
  shift 2
  for _ in $(seq 240); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.25
  done
  echo "--- $log:"
  tail -n 20 "$log" || true
  fail "$what did not come up"
}

# The node as sinfo shows it: idle once slurmd has registered.
slurm_node_idle() {
  [ "$(timeout 10 sinfo -h -n glowtab1 -o %T)" = idle ]
}

start_slurm_cluster() {
  slurm_dir=$1
  local d=$slurm_dir user
  user=$(id -un)
  mkdir -p "$d"/{munge,state,spool,log}
  # munged wants every folder above its socket open to all, and a key only
  # its user may read.
  chmod 755 "$d" "$d/munge" "$d/log"
  local parent=$d
  while [ "$parent" != / ]; do
    parent=$(dirname "$parent")
    [ -n "$(find "$parent" -maxdepth 0 -perm -o+x)" ] || fail "$parent is closed to others; munged refuses that"
  done
  head -c 1024 /dev/urandom > "$d/munge/munge.key"
  chmod 400 "$d/munge/munge.key"
  local socket=$d/munge/munge.socket

  local ctld_port slurmd_port dbd_port db_port
  ctld_port=$(free_port 127.0.0.1)
  slurmd_port=$(free_port 127.0.0.1)
  dbd_port=$(free_port 127.0.0.1)
  db_port=$(free_port 127.0.0.1)

  munged -F --socket="$socket" --key-file="$d/munge/munge.key" --pid-file="$d/munge/munged.pid" \
    --log-file="$d/log/munged.log" --seed-file="$d/munge/munged.seed" </dev/null >"$d/log/munged.out" 2>&1 &
  slurm_pids+=($!)
  wait_for munged "$d/log/munged.log" test -S "$socket"

  # MariaDB in its own data folder, reading no configuration file of the
  # system, on the loopback address only.
  mariadb-install-db --no-defaults --datadir="$d/mysql" --user="$user" \
    --auth-root-authentication-method=normal --skip-test-db >"$d/log/mariadb-install.log" 2>&1 ||
    { tail -n 20 "$d/log/mariadb-install.log"; fail "mariadb-install-db failed"; }
  mariadbd --no-defaults --datadir="$d/mysql" --socket="$d/mysql.sock" --port="$db_port" \
    --bind-address=127.0.0.1 --skip-name-resolve --pid-file="$d/mariadbd.pid" \
    --tmpdir="$d" --log-error="$d/log/mariadbd.log" --user="$user" --innodb-lock-wait-timeout=900 \
    </dev/null >/dev/null 2>&1 &
  slurm_pids+=($!)
  wait_for MariaDB "$d/log/mariadbd.log" \
    mariadb-admin --no-defaults -h127.0.0.1 -P"$db_port" -uroot ping

  # The controller reaches slurmdbd through the munge socket named by
  # AccountingStoragePass; the other daemons and the commands through AuthInfo.
  cat > "$d/slurm.conf" <<EOF
ClusterName=glowtab
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
StateSaveLocation=$d/state
SlurmdSpoolDir=$d/spool
SlurmctldPidFile=$d/slurmctld.pid
SlurmdPidFile=$d/slurmd.pid
SlurmctldLogFile=$d/log/slurmctld.log
SlurmdLogFile=$d/log/slurmd.log
PlugStackConfig=$d/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/slurmdbd
AccountingStorageHost=127.0.0.1
AccountingStoragePort=$dbd_port
AccountingStoragePass=$socket
JobCompType=jobcomp/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
SlurmdParameters=config_overrides
ReturnToService=2
MpiDefault=none
MailProg=/bin/true
NodeName=glowtab1 NodeHostname=localhost NodeAddr=127.0.0.1 CPUs=4 RealMemory=2048 State=UNKNOWN
PartitionName=glowtab Nodes=glowtab1 Default=YES MaxTime=INFINITE State=UP
EOF
  : > "$d/plugstack.conf"
  # slurmdbd reads slurmdbd.conf beside slurm.conf; it must be private.
  cat > "$d/slurmdbd.conf" <<EOF
AuthType=auth/munge
AuthInfo=socket=$socket
DbdHost=localhost
DbdAddr=127.0.0.1
DbdPort=$dbd_port
SlurmUser=$user
PidFile=$d/slurmdbd.pid
LogFile=$d/log/slurmdbd.log
StorageType=accounting_storage/mysql
StorageHost=127.0.0.1
StoragePort=$db_port
StorageUser=root
StorageLoc=slurm_acct_db
EOF
  chmod 600 "$d/slurmdbd.conf"
  export SLURM_CONF=$d/slurm.conf

  slurmdbd -D </dev/null >"$d/log/slurmdbd.out" 2>&1 &
  slurm_pids+=($!)
  wait_for slurmdbd "$d/log/slurmdbd.log" grep -q 'slurmdbd version .* started' "$d/log/slurmdbd.log"
  slurmctld -D -i </dev/null >"$d/log/slurmctld.out" 2>&1 &
  slurm_pids+=($!)
  slurmd -D -N glowtab1 </dev/null >"$d/log/slurmd.out" 2>&1 &
  slurm_pids+=($!)
  wait_for "the node glowtab1 (idle in sinfo)" "$d/log/slurmctld.log" slurm_node_idle
  echo "Slurm cluster up: munged, mariadbd, slurmdbd, slurmctld, slurmd as pids ${slurm_pids[*]}"
}

# Stops the daemons, the last started first, by their process ids.
stop_slurm_cluster() {
  [ ${#slurm_pids[@]} -gt 0 ] || return 0
  local reversed=() i
  for ((i = ${#slurm_pids[@]} - 1; i >= 0; --i)); do reversed+=("${slurm_pids[i]}"); done
  stop_pids "${reversed[@]}" || return 1
  echo "Slurm cluster stopped: no process of ${slurm_pids[*]} is left"
  slurm_pids=()
}
