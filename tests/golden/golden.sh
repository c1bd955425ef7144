#!/usr/bin/env bash
# Byte-identity check of whole runs: every case of cases.txt is run in a fresh
# folder beside a shared set of input files; its exit status, the checksum of
# its standard output and the checksum of every file it writes are compared
# with manifest.txt.
#
#   golden.sh check  GLOWTAB MAKE_SAMPLE [SET]   compare with the manifest
#   golden.sh record GLOWTAB MAKE_SAMPLE [SET]   write the manifest afresh
#   golden.sh keep   GLOWTAB MAKE_SAMPLE [SET]   run and keep the outputs under
#                                                $GOLDEN_KEEP (default ./golden-out)
#   golden.sh general GLOWTAB MAKE_SAMPLE [SET]  run every case twice, with the
#                                                pass's shortcuts and forced to its
#                                                general per-cell path
#                                                (GLOWTAB_GENERAL_PASS=1), and
#                                                compare status, standard output
#                                                and every file byte for byte
#
# SET is "sample" (made by make_sample and netpbm), "real" (the camera files of
# the shared data folder, decoded by dcraw) or "all" (the default). The data
# folder is $GLOWTAB_DATA_DIR, by default ../shared/data beside the project.
# To find what differs after a mismatch, keep the outputs of two builds and
# compare them:  diff -r golden-old/CASE golden-new/CASE
#
# A missing tool or data folder skips the set (status 77, the reason on
# standard output and in $GLOWTAB_SKIP_LOG when set); with CI=true it fails.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
mode="${1:?mode: check, record, keep or general}"
glowtab="$(realpath "${2:?glowtab binary}")"
make_sample="$(realpath "${3:?make_sample binary}")"
set_wanted="${4:-all}"
data="${GLOWTAB_DATA_DIR:-$here/../../../shared/data}"
cases="$here/cases.txt"
manifest="$here/manifest.txt"

skip() {
  local reason="$1"
  if [ "${CI:-}" = "true" ]; then
    echo "FAILED (CI=true): $reason"
    exit 1
  fi
  echo "skipped: $reason"
  if [ -n "${GLOWTAB_SKIP_LOG:-}" ]; then
    mkdir -p "$GLOWTAB_SKIP_LOG"
    echo "golden $set_wanted: $reason" > "$GLOWTAB_SKIP_LOG/golden_$set_wanted.txt"
  fi
  exit 77
}

need_tools() {
  for t in "$@"; do
    command -v "$t" >/dev/null 2>&1 || skip "$t is not installed"
  done
}

work="$(mktemp -d "${TMPDIR:-/tmp}/golden.XXXXXX")"
trap 'rm -rf "$work"' EXIT
inputs="$work/inputs"
mkdir -p "$inputs"

# Inputs of the "sample" set: the sample scene, a frame of its series as an
# offset frame, 8-bit and 65535 graymaps, a pixmap, a headerless frame.
make_sample_inputs() {
  need_tools pamscale pnmdepth pgmtoppm pamfunc sha256sum
  (cd "$inputs" && "$make_sample" >/dev/null) || { echo "make_sample failed"; exit 1; }
  mkdir -p "$work/series"
  "$make_sample" "$work/series" 5 >/dev/null || { echo "make_sample 5 failed"; exit 1; }
  cp "$work/series/dark.pgm" "$inputs/offset.pgm"
  cp "$work/series/night_5.pgm" "$inputs/night_5.pgm"
  cp "$work/series/night_5.txt" "$inputs/night_5.txt"
  (
    cd "$inputs" || exit 1
    pnmdepth 255 night.pgm > night8.pgm
    pnmdepth 65535 night.pgm > night16.pgm
    pgmtoppm rgb:ff/d0/a0 night8.pgm > night.ppm
    pamscale -xsize 700 -ysize 100 night8.pgm | pgmtoppm rgb:a0/ff/d0 > wide.ppm
    # A headerless frame: 2068 rows of 3152 little-endian samples.
    pamscale -xsize 3152 -ysize 2068 night.pgm > big.pgm
    size=$(stat -c %s big.pgm)
    tail -c $((3152 * 2068 * 2)) big.pgm | dd conv=swab status=none > headerless.raw
    head -c $((size / 3)) headerless.raw > short.raw
    rm big.pgm
    # An info file with a fisheye converter's focal length.
    sed -e 's/^Focal length : .*/Focal length : 8.0mm  (35mm equivalent: 13mm)/' night.txt > fisheye.txt
  ) || { echo "making the sample inputs failed"; exit 1; }
}

# Inputs of the "real" set: camera raw files decoded by dcraw, cut to the
# default row limit by netpbm, and jhead's dumps of camera JPEGs.
make_real_inputs() {
  [ -d "$data/raw" ] || skip "no camera raw files at $data"
  [ -d "$data/jpeg-exif" ] || skip "no camera JPEGs at $data"
  need_tools dcraw pamcut pamfunc jhead sha256sum
  (
    cd "$inputs" || exit 1
    dcraw -D -4 -c "$data/raw/canon-5d3-mlv-1920x818.dng" > canon.pgm &&
      dcraw -D -4 -c "$data/raw/bmpcc4k-4128x2176.dng" > bmpcc.pgm &&
      dcraw -D -4 -c "$data/raw/iphone12pro-linearraw.dng" > iphone.pgm &&
      pamcut -left 0 -width 1440 canon.pgm > canon1440.pgm &&
      pamcut -left 0 -width 1440 bmpcc.pgm > bmpcc1440.pgm &&
      sed -e '1,3s/^65535$/16383/' canon1440.pgm > canonclassic.pgm &&
      pamfunc -multiplier=0 canon1440.pgm | pamfunc -adder=2048 > canondark.pgm &&
      pamfunc -multiplier=0 bmpcc1440.pgm | pamfunc -adder=512 > bmpccdark.pgm || exit 1
    for j in "$data"/jpeg-exif/*.jpg; do
      jhead "$j" > "$(basename "$j" .jpg).txt" 2>/dev/null
    done
    true
  ) || { echo "making the real inputs failed"; exit 1; }
}

case "$set_wanted" in
  sample) make_sample_inputs ;;
  real) make_real_inputs ;;
  all) make_sample_inputs; make_real_inputs ;;
  *) echo "unknown set $set_wanted"; exit 2 ;;
esac
(cd "$inputs" && sha256sum -- * > "$work/inputs.sha")

# Runs one case and prints its manifest lines.
run_case() {
  local name="$1"; shift
  local dir="$work/run/$name"
  mkdir -p "$dir"
  for f in "$inputs"/*; do ln -s "$f" "$dir/$(basename "$f")"; done
  (cd "$dir" && "$glowtab" "$@" > "$work/stdout" 2> "$work/stderr" < /dev/null)
  local status=$?
  echo "$name status $status"
  echo "$name stdout $(sha256sum < "$work/stdout" | cut -d' ' -f1)"
  if [ -s "$work/stderr" ]; then
    echo "$name stderr $(sha256sum < "$work/stderr" | cut -d' ' -f1)"
  fi
  local f
  while IFS= read -r -d '' f; do
    echo "$name file ${f#./} $(sha256sum < "$dir/$f" | cut -d' ' -f1)"
  done < <(cd "$dir" && find . -type f -print0 | LC_ALL=C sort -z)
  if [ "$mode" = keep ]; then
    local keep="${GOLDEN_KEEP:-golden-out}/$name"
    mkdir -p "$keep"
    keep="$(realpath "$keep")"
    cp "$work/stdout" "$keep/STDOUT"
    echo "$status" > "$keep/STATUS"
    (cd "$dir" && find . -type f -exec cp --parents {} "$keep" \;)
  fi
  rm -rf "$dir"
}

# Runs one case with the shortcuts and forced to the general path; prints
# "NAME differs: WHAT" for each difference.
compare_general() {
  local name="$1"; shift
  local way
  for way in shortcuts general; do
    local dir="$work/run/$way"
    mkdir -p "$dir"
    for f in "$inputs"/*; do ln -s "$f" "$dir/$(basename "$f")"; done
    if [ "$way" = general ]; then
      (cd "$dir" && GLOWTAB_GENERAL_PASS=1 "$glowtab" "$@" > "$work/$way.stdout" 2> "$work/$way.stderr" < /dev/null)
    else
      (cd "$dir" && env -u GLOWTAB_GENERAL_PASS "$glowtab" "$@" > "$work/$way.stdout" 2> "$work/$way.stderr" < /dev/null)
    fi
    echo $? > "$work/$way.status"
    (cd "$dir" && find . -type f -print0 | LC_ALL=C sort -z | tr '\0' '\n') > "$work/$way.files"
  done
  local what
  for what in status stdout stderr files; do
    cmp -s "$work/shortcuts.$what" "$work/general.$what" || echo "$name differs: $what"
  done
  local f
  while IFS= read -r f; do
    [ -f "$work/run/general/$f" ] || continue
    cmp -s "$work/run/shortcuts/$f" "$work/run/general/$f" || echo "$name differs: file ${f#./}"
  done < "$work/shortcuts.files"
  rm -rf "$work/run/shortcuts" "$work/run/general"
}

actual="$work/actual"
: > "$actual"
count=0
while IFS= read -r line; do
  case "$line" in ''|'#'*) continue ;; esac
  read -r -a words <<< "$line"
  name="${words[0]}"
  set_of="${words[1]}"
  [ "$set_wanted" = all ] || [ "$set_wanted" = "$set_of" ] || continue
  if [ "$mode" = general ]; then
    compare_general "$name" "${words[@]:2}" >> "$actual"
  else
    run_case "$name" "${words[@]:2}" >> "$actual"
  fi
  count=$((count + 1))
done < "$cases"

(cd "$inputs" && sha256sum --quiet -c "$work/inputs.sha") || { echo "a case changed an input file"; exit 1; }

# The manifest lines of the cases of this set, by case name.
names="$work/names"
awk -v want="$set_wanted" '!/^#/ && NF >= 2 && (want == "all" || $2 == want) {print $1}' "$cases" > "$names"
select_cases() { awk 'NR == FNR {keep[$1] = 1; next} ($1 in keep)' "$names" "$1"; }

case "$mode" in
  record)
    other="$work/other"
    if [ -f "$manifest" ]; then
      awk 'NR == FNR {keep[$1] = 1; next} !($1 in keep)' "$names" "$manifest" > "$other"
    else
      : > "$other"
    fi
    LC_ALL=C sort -s -k1,1 "$other" "$actual" > "$manifest"
    echo "recorded $count cases in $manifest"
    ;;
  check)
    [ -f "$manifest" ] || { echo "no manifest at $manifest"; exit 1; }
    select_cases "$manifest" | LC_ALL=C sort -s -k1,1 > "$work/expected"
    LC_ALL=C sort -s -k1,1 "$actual" > "$work/got"
    if diff -u --label expected --label actual "$work/expected" "$work/got"; then
      echo "all $count cases of set $set_wanted match the manifest"
    else
      echo
      echo "Cases that differ (run '$0 keep' with this binary and with the one the"
      echo "manifest was made from, then 'diff -r' the two folders):"
      diff "$work/expected" "$work/got" | awk '/^[<>]/ {print $2}' | sort -u | sed 's/^/  /'
      exit 1
    fi
    ;;
  keep)
    echo "kept the outputs of $count cases in ${GOLDEN_KEEP:-golden-out}"
    ;;
  general)
    if [ -s "$actual" ]; then
      cat "$actual"
      echo "the general path differs from the shortcuts in $(cut -d' ' -f1 "$actual" | sort -u | wc -l) of $count cases"
      exit 1
    fi
    echo "all $count cases of set $set_wanted give the same bytes on the general path"
    ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac
