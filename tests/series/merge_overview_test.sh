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

# No file, or one that cannot be read: a message on standard error, no output.
status=0; out=$("$merge" 2>/dev/null) || status=$?
if [ "$status" != 64 ] || [ -n "$out" ]; then fail "without a file: status $status, output '$out'"; fi
status=0; out=$("$merge" c.txt missing.txt 2>/dev/null) || status=$?
if [ "$status" != 66 ] || [ -n "$out" ]; then fail "with a missing file: status $status, output '$out'"; fi
echo "PASS"
