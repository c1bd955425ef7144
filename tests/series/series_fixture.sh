# shellcheck shell=bash
# Shared by the series tests (sourced): the folders, the README's recipes and
# the sample series. Arguments of the test: the build folder and the source
# folder.
set -euo pipefail
export LC_ALL=C

build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
readme=$source_dir/README.md
scratch=$(mktemp -d)
# Commands run at the end, whatever the outcome, before the scratch folder
# goes: the tests that start services stop them here.
at_exit=()
finish() {
  local command
  for command in "${at_exit[@]}"; do eval "$command" || true; done
  # KEEP_SCRATCH=1 keeps the scratch folder for a look after a failure.
  if [ -n "${KEEP_SCRATCH:-}" ]; then echo "scratch: $scratch"; else rm -rf "$scratch"; fi
}
trap finish EXIT
# A test stopped by a signal (ctest's time-out) still runs finish.
trap 'exit 143' TERM INT

fail() {
  echo "FAIL: $*"
  exit 1
}

# Ends a test whose tools are missing: status 77 (skipped), noted in
# $GLOWTAB_SKIP_LOG; with CI=true the test fails instead.
skip() {
  local test=${1:?} reason=${2:?}
  [ "${CI:-}" = true ] && fail "$reason"
  echo "SKIPPED: $reason"
  if [ -n "${GLOWTAB_SKIP_LOG:-}" ]; then
    mkdir -p "$GLOWTAB_SKIP_LOG"
    echo "$test: $reason" > "$GLOWTAB_SKIP_LOG/$test.txt"
  fi
  exit 77
}

# Skips (fails under CI) unless every command named is on the PATH.
need_commands() {
  local test=$1 command
  shift
  for command in "$@"; do
    command -v "$command" >/dev/null 2>&1 || skip "$test" "$command is not installed"
  done
}

# A TCP port on the loopback address ADDRESS that nothing listens on now.
free_port() {
  python3 -c 'import socket, sys
s = socket.socket()
s.bind((sys.argv[1], 0))
print(s.getsockname()[1])' "$1"
}

# Stops the processes PIDS (started by the test, children of its shell):
# SIGTERM, up to 20 seconds for them to end, then SIGKILL. Fails when one is
# still there after that.
stop_pids() {
  local pid
  for pid in "$@"; do kill "$pid" 2>/dev/null || true; done
  for pid in "$@"; do
    for _ in $(seq 200); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      echo "process $pid did not end on SIGTERM, killed"
      kill -9 "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
  done
  for pid in "$@"; do
    if kill -0 "$pid" 2>/dev/null; then echo "FAIL: process $pid is still running"; return 1; fi
  done
}

# The code block that follows the line "<!-- MARKER -->" in the README.
readme_block() {
  local block
  block=$(awk -v marker="<!-- $1 -->" '
    $0 == marker { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }
  ' "$readme")
  [ -n "$block" ] || fail "no block after <!-- $1 --> in README.md"
  printf '%s\n' "$block"
}

# A folder laid out like the build folder of a source tree: the programs
# beside each other, ../series beside it. Prints its path.
new_build_folder() {
  local folder=$scratch/src/$1
  mkdir -p "$folder"
  [ -e "$scratch/src/series" ] || ln -s "$source_dir/series" "$scratch/src/series"
  for program in glowtab make_sample glowtab-merge-overview; do
    [ -x "$build/$program" ] || fail "$build/$program is not built"
    ln -s "$build/$program" "$folder/$program"
  done
  printf '%s\n' "$folder"
}

# The README's sample series in FOLDER/night: frames 1 to 16, night_7.pgm lost.
make_series() {
  (cd "$1" && bash -c "$(readme_block "tested recipe: sample series")") ||
    fail "the README's sample series command failed"
  if [ -e "$1/night/night_7.pgm" ] || [ ! -e "$1/night/night_7.txt" ] || [ ! -e "$1/night/night_16.pgm" ]; then
    fail "the sample series is not frames 1 to 16 without night_7.pgm"
  fi
}

# What a merged overview of FRAMES (numbers) must be, made without the merge:
# the frames measured one after another in name order into one file, the
# first with the heading lines.
expected_overview() {
  local folder
  folder=$(new_build_folder "reference_$RANDOM")
  (cd "$folder" && for n in $(seq 16); do ./make_sample . "$n"; done) >/dev/null
  local heading=(-WH) n
  for n in "$@"; do
    (cd "$folder" && ./glowtab "night_$n.pgm" "-Inight_$n.txt" -D dark.pgm -O4095 "${heading[@]}" >/dev/null) ||
      fail "reference run of night_$n failed"
    heading=()
  done
  cat "$folder/overview_gtb.txt"
}

# The merged overview of the README's recipe for one machine, run on a fresh
# sample series: what the other engines' merges must equal.
one_machine_merge() {
  local folder
  folder=$(new_build_folder "one_machine_$RANDOM")
  make_series "$folder"
  (cd "$folder" && PATH=$folder:$PATH bash -c "$(readme_block "tested recipe: series on one machine")") \
    >/dev/null 2>&1 || true  # parallel's status is the number of failed jobs
  # The heading lines and the 15 frames there are.
  [ "$(wc -l < "$folder/night/overview_merged.txt")" = 17 ] ||
    fail "the one-machine recipe's merged overview is not 17 lines"
  cat "$folder/night/overview_merged.txt"
}

# What one frame's run alone writes with -WH: its two heading lines and its
# record, as one line joined by '|'.
solo_blocks() {
  local folder n
  folder=$(new_build_folder "solo_$RANDOM")
  (cd "$folder" && for n in $(seq 16); do ./make_sample . "$n"; done) >/dev/null
  for n in "$@"; do
    mkdir "$folder/$n"
    (cd "$folder/$n" && ../glowtab "../night_$n.pgm" "-I../night_$n.txt" -D ../dark.pgm -O4095 -WH >/dev/null)
    paste -d'|' - - - < "$folder/$n/overview_gtb.txt"
  done | sort
}
