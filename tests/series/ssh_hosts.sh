# shellcheck shell=bash
# Two ssh "hosts" for the tests (sourced after series_fixture.sh):
# start_ssh_hosts FOLDER PATH_ON_HOSTS starts an sshd on 127.0.0.1 (node1)
# and one on 127.0.0.2 (node2), each on a port free when it starts, with
# throwaway host and client keys, its authorized_keys, pid and log file in
# FOLDER. Each sshd runs in a mount and host-name namespace of its own in
# which FOLDER/nodeN/home is mounted over the user's home folder: what a job
# finds in ~ on node1 is node1's alone, so a file that reaches it was really
# transferred. The rest of the file tree is the machine's, which is what a
# folder shared by all hosts at the same path looks like. The commands run
# on a host get PATH_ON_HOSTS as their PATH.
#
# The client side is an ssh_config naming node1 and node2 with their
# addresses, ports, keys and known host keys; PARALLEL_SSH points GNU
# parallel's ssh at it, so that --sshlogin node1,node2 works as written.
# stop_ssh_hosts stops both sshd by their process ids.

ssh_pids=()

start_ssh_hosts() {
  local d=$1 path_on_hosts=$2 user home n address port
  user=$(id -un)
  home=$(getent passwd "$user" | cut -d: -f6)
  [ -d "$home" ] || fail "the home folder of $user ($home) is missing"
  mkdir -p "$d"
  ssh-keygen -q -t ed25519 -N '' -C glowtab-test -f "$d/client_key"
  cp "$d/client_key.pub" "$d/authorized_keys"
  : > "$d/ssh_config"
  : > "$d/known_hosts"
  for n in 1 2; do
    address=127.0.0.$n
    mkdir -p "$d/node$n/home"
    chmod 700 "$d/node$n/home"
    ssh-keygen -q -t ed25519 -N '' -C "node$n" -f "$d/node$n/host_key"
    port=$(free_port "$address")
    cat > "$d/node$n/sshd_config" <<EOF
ListenAddress $address:$port
HostKey $d/node$n/host_key
PidFile $d/node$n/sshd.pid
AuthorizedKeysFile $d/authorized_keys
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
MaxStartups 100:30:200
MaxSessions 100
SetEnv PATH=$path_on_hosts
LogLevel VERBOSE
EOF
    cat >> "$d/ssh_config" <<EOF
Host node$n
  HostName $address
  Port $port
  User $user
  HostKeyAlias node$n
  IdentityFile $d/client_key
  IdentitiesOnly yes
  UserKnownHostsFile $d/known_hosts
  StrictHostKeyChecking yes
  BatchMode yes
EOF
    echo "node$n $(cat "$d/node$n/host_key.pub")" >> "$d/known_hosts"
    # sshd needs its privilege separation folder /run/sshd; where the
    # machine has none, a private /run in the namespace holds it.
    # shellcheck disable=SC2016 # expanded by the shell in the namespace
    unshare --mount --uts --propagation private sh -c '
      set -e
      hostname "$1"
      mount --bind "$2" "$3"
      if [ ! -d /run/sshd ]; then mount -t tmpfs -o mode=755 tmpfs /run; mkdir -m 755 /run/sshd; fi
      exec /usr/sbin/sshd -D -e -f "$4"' sshd-node$n "node$n" "$d/node$n/home" "$home" "$d/node$n/sshd_config" \
      </dev/null >"$d/node$n/sshd.log" 2>&1 &
    ssh_pids+=($!)
  done
  export PARALLEL_SSH="ssh -F $d/ssh_config"
  for n in 1 2; do
    local up=false
    for _ in $(seq 100); do
      if [ "$($PARALLEL_SSH "node$n" hostname 2>/dev/null)" = "node$n" ]; then up=true; break; fi
      kill -0 "${ssh_pids[n - 1]}" 2>/dev/null || break
      sleep 0.1
    done
    $up || { cat "$d/node$n/sshd.log"; fail "the sshd of node$n did not come up"; }
  done
  echo "ssh hosts up: node1 (127.0.0.1) and node2 (127.0.0.2) as pids ${ssh_pids[*]}"
}

stop_ssh_hosts() {
  [ ${#ssh_pids[@]} -gt 0 ] || return 0
  stop_pids "${ssh_pids[@]}" || return 1
  echo "ssh hosts stopped: no process of ${ssh_pids[*]} is left"
  ssh_pids=()
}
