#!/usr/bin/env bash
# glowtab-merge-overview on small hand-made overview files: which heading it
# keeps, the order of the records, and records without a heading.
# Arguments: the build folder and the source folder.
# shellcheck source=series_fixture.sh
. "$(dirname "$0")/series_fixture.sh"

merge=$build/glowtab-merge-overview
# The two heading lines -WH writes before a record whose name has N characters.
heading() {
  local indent
  indent=$(printf '%*s' $(($1 > 2 ? $1 - 2 : 0)) '')
  printf 'No  %s%s\n' "$indent" "Expos.  f/ ISO foc.  val2lumi.  ${2:-R     G1     G2     B}     taken at UTC+1h"
  printf '%s    durat.        length  coeff.    pixel values averages     time      date\n' "$indent"
}
rec() { printf '%s  4.000  2.8 400  24.0 8.7E-5    %s   35.8   36.5   27.3 22:44:07 2026:12:30\n' "$1" "$2"; }

cd "$scratch" || fail "no scratch folder"
# Runs in the order they ended, with and without headings, in two files. A
# heading belongs to the record right after it; the first records by name
# (IMG_2, IMG_9, the first IMG_10) have none, so the heading kept is the one
# of the second IMG_10. Records of one name go by their whole text.
{ heading 8; rec IMG_0100 33.7; rec IMG_2 40.1; heading 6; rec IMG_10 31.0; } > a.txt
{ rec IMG_9 30.5; rec IMG_10 30.9; } > b.txt
expected="$(heading 6)
$(rec IMG_2 40.1)
$(rec IMG_9 30.5)
$(rec IMG_10 30.9)
$(rec IMG_10 31.0)
$(rec IMG_0100 33.7)"
for order in "a.txt b.txt" "b.txt a.txt"; do
  # shellcheck disable=SC2086 # two file names
  got=$("$merge" $order) || fail "the merge of $order failed"
  [ "$got" = "$expected" ] || fail "merge of $order:
$got
expected:
$expected"
done

# Without any heading the merge writes none; the YCGM heading is kept as it is.
rec night_2 40.0 > c.txt
rec night_1 41.0 >> c.txt
[ "$("$merge" c.txt)" = "$(rec night_1 41.0; rec night_2 40.0)" ] || fail "merge without headings"
{ heading 7 "Y     C      G      M"; rec night_3 39.0; } > d.txt
[ "$("$merge" d.txt c.txt)" = "$(heading 7 "Y     C      G      M"; rec night_1 41.0; rec night_2 40.0; rec night_3 39.0)" ] ||
  fail "merge with a YCGM heading"

# No file, or one that cannot be read (a folder neither): a message on
# standard error, no output.
for args in "" "c.txt missing.txt" "c.txt ."; do
  want=66
  [ -z "$args" ] && want=64
  status=0
  # shellcheck disable=SC2086 # file names
  out=$("$merge" $args 2>/dev/null) || status=$?
  if [ "$status" != "$want" ] || [ -n "$out" ]; then fail "with '$args': status $status, output '$out'"; fi
done
help=$("$merge" --help) || fail "--help failed"
[[ $help == "usage: glowtab-merge-overview FILE..."* ]] || fail "--help printed: $help"

# cmake --install puts the merge and the array script beside glowtab, and the
# merge's manual page beside glowtab's.
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null || fail "cmake --install failed"
for file in bin/glowtab bin/glowtab-merge-overview bin/glowtab-array.sbatch; do
  [ -x "$scratch/prefix/$file" ] || fail "cmake --install did not install $file as a program"
done
grep -q '^\.TH GLOWTAB-MERGE-OVERVIEW 1' "$scratch/prefix/share/man/man1/glowtab-merge-overview.1" ||
  fail "cmake --install did not install the merge's manual page"

# The rest under every awk there is: Debian's default awk is mawk, where gawk
# is not installed.
tried=
for awk_program in gawk mawk; do
  command -v "$awk_program" >/dev/null 2>&1 || continue
  mkdir -p "awk_$awk_program"
  ln -sf "$(command -v "$awk_program")" "awk_$awk_program/awk"
  export PATH=$scratch/awk_$awk_program:$PATH
  tried+="$awk_program "

  # Every argument is a file: a name with '=' (awk's variable assignment),
  # '-' (awk's standard input, which holds another record here), '-h' after
  # '--', and an absolute name.
  mkdir -p ISO=800
  rec night_1 41.0 > ISO=800/overview_gtb.txt
  rec night_2 42.0 > x=1
  rec night_3 43.0 > ./-
  rec night_4 44.0 > ./-h
  rec night_5 45.0 > "$scratch/abs.txt"
  got=$(rec night_9 49.0 | "$merge" -- ISO=800/overview_gtb.txt x=1 - -h "$scratch/abs.txt" 2>err.txt) ||
    fail "[$awk_program] the merge of names with '=' and '-' failed: $(cat err.txt)"
  [ "$got" = "$(for n in 1 2 3 4 5; do rec "night_$n" "4$n.0"; done)" ] ||
    fail "[$awk_program] names with '=' and '-' were not read as files:
$got"
  [ ! -s err.txt ] || fail "[$awk_program] whole records gave warnings: $(cat err.txt)"

  # Lines that are not whole records, each between two whole ones: the case,
  # the bad line, whether it has its line end, the warning's reason, and the
  # line as kept behind "#? " (ordered by its first word, night_2).
  cut_short=$(rec night_2 42.0 | cut -c1-40)
  whole=$(rec night_2 42.0)
  with_tab=${whole/ 400 /$'\t'400 }
  while IFS='|' read -r case bad ended reason kept; do
    [ "$bad" = TAB ] && bad=$with_tab
    if [ "$ended" = yes ]; then
      printf '%s\n%s\n%s\n' "$(rec night_1 41.0)" "$bad" "$(rec night_3 43.0)" > "$case.txt"
      line=2
    else
      printf '%s\n%s\n%s' "$(rec night_1 41.0)" "$(rec night_3 43.0)" "$bad" > "$case.txt"
      line=3
    fi
    status=0
    got=$("$merge" "$case.txt" 2>err.txt) || status=$?
    [ "$status" = 65 ] || fail "[$awk_program] $case: status $status, not 65"
    [ "$(cat err.txt)" = "glowtab-merge-overview: $case.txt:$line: $reason, kept marked \"#? \"" ] ||
      fail "[$awk_program] $case: the warning was '$(cat err.txt)'"
    want=$(printf '%s\n#? %s\n%s' "$(rec night_1 41.0)" "$kept" "$(rec night_3 43.0)")
    [ "$got" = "$want" ] || fail "[$awk_program] $case: merged
$got
expected
$want"
  done <<EOF
cut_short|$cut_short|yes|not a whole record|$cut_short
cut_at_end|$cut_short|no|no line end|$cut_short
line_end_lost|$whole|no|no line end|$whole
tab|TAB|yes|a tab|$whole
foreign|night_2 was measured twice|yes|not a whole record|night_2 was measured twice
EOF

  # An empty line and a heading cut short are not whole records either; the
  # whole records of the other file still merge as they do alone. (sed reads
  # the heading to its end: head would leave as soon as it had its line, and
  # the heading's second line would then end the script by a broken pipe.)
  { heading 7 | sed -n 1p | cut -c1-30; echo; } > odd.txt
  status=0
  got=$("$merge" a.txt odd.txt 2>err.txt) || status=$?
  [ "$status" = 65 ] || fail "[$awk_program] a cut heading and an empty line: status $status"
  [ "$(wc -l < err.txt)" = 2 ] || fail "[$awk_program] a cut heading and an empty line: $(cat err.txt)"
  [ "$(printf '%s\n' "$got" | grep -c '^#? ')" = 2 ] || fail "[$awk_program] not two marked lines: $got"
  [ "$(printf '%s\n' "$got" | grep -v '^#? ')" = "$("$merge" a.txt)" ] ||
    fail "[$awk_program] the whole records beside the bad lines changed"

  # Heading lines that no record follows (a run cut right after them), at a
  # file's end or before another run's heading: named, status 65; the records
  # keep the heading of their own run.
  { heading 7; heading 7; rec night_1 41.0; heading 7; } > orphans.txt
  status=0
  got=$("$merge" orphans.txt 2>err.txt) || status=$?
  [ "$status" = 65 ] || fail "[$awk_program] headings without records: status $status"
  [ "$(cat err.txt)" = "glowtab-merge-overview: orphans.txt:1: heading lines without their record
glowtab-merge-overview: orphans.txt:6: heading lines without their record" ] ||
    fail "[$awk_program] headings without records: $(cat err.txt)"
  [ "$got" = "$(heading 7; rec night_1 41.0)" ] || fail "[$awk_program] headings without records merged as $got"
done
[ -n "$tried" ] || fail "neither gawk nor mawk is installed"
echo "awks tried: $tried"
echo "PASS"
