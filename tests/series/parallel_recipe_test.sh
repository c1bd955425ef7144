#!/usr/bin/env bash
# The README's recipe for a series on one machine, run as written with GNU
# parallel on 16 frames of the sample series, one of them missing: the shared
# overview file holds the 15 runs' whole lines, the job log holds one failed
# job with status 66, and the merged overview is the same whatever order the
# jobs ran in. Then the README's second recipe runs the failed job again.
# Arguments: the build folder and the source folder.
# shellcheck source=series_fixture.sh
. "$(dirname "$0")/series_fixture.sh"

need_commands Series.parallel_recipe parallel

recipe=$(readme_block "tested recipe: series on one machine")
listed=$(readme_block "tested output: series on one machine")
again=$(readme_block "tested recipe: series on one machine, failed jobs again")

measured=(1 2 3 4 5 6 8 9 10 11 12 13 14 15 16)
expected=$(expected_overview "${measured[@]}")
blocks=$(solo_blocks "${measured[@]}")
record='^night_[0-9]+  4\.000  2\.8 400  24\.0 8\.7E-5( +[0-9]+\.[0-9]){4} 22:[0-9]{2}:07 2026:12:30$'

# The recipes run with the build folder on the PATH, as the README's sample
# series command sets it. Three runs: in the order of the names one at a time, shuffled one at a time,
# and 16 at a time. PARALLEL holds options that parallel adds to its command
# line, so the recipe itself stays as written.
orders=()
for options in "-j1" "--shuf -j1" "-j16"; do
  folder=$(new_build_folder "run_$(echo "$options" | tr -dc 'a-z0-9')")
  make_series "$folder"
  (cd "$folder" && PATH=$folder:$PATH PARALLEL=$options bash -c "$recipe" >"$folder/recipe.out" 2>"$folder/recipe.err") ||
    true  # parallel's own status is the number of failed jobs
  night=$folder/night
  [ -s "$night/overview_merged.txt" ] || fail "[$options] the recipe wrote no merged overview"

  # The shared file: 15 records, each with its heading lines just before it,
  # exactly as that frame's run alone writes them.
  records=$(grep -cE "$record" "$night/overview_gtb.txt" || true)
  [ "$records" = 15 ] || fail "[$options] $records complete records in overview_gtb.txt, not 15"
  [ "$(wc -l < "$night/overview_gtb.txt")" = 45 ] || fail "[$options] overview_gtb.txt is not 45 lines"
  diff <(paste -d'|' - - - < "$night/overview_gtb.txt" | sort) <(printf '%s\n' "$blocks") >/dev/null ||
    fail "[$options] overview_gtb.txt is not the 15 runs' whole lines"
  orders+=("$(grep -oE '^night_[0-9]+' "$night/overview_gtb.txt" | tr '\n' ' ')")

  # The job log: 16 jobs, one non-zero exit status, 66, for night_7, which the
  # recipe's listing shows as the README shows it.
  jobs=$(awk -F'\t' 'NR > 1' "$night/jobs.log" | wc -l)
  [ "$jobs" = 16 ] || fail "[$options] $jobs jobs in jobs.log, not 16"
  statuses=$(awk -F'\t' 'NR > 1 && $7 != 0 { print $7 }' "$night/jobs.log" | tr '\n' ' ')
  [ "$statuses" = "66 " ] || fail "[$options] non-zero exit statuses in jobs.log: '$statuses', not '66 '"
  awk -F'\t' 'NR > 1 && $7 != 0' "$night/jobs.log" | grep -q 'night_7\.pgm' ||
    fail "[$options] the failed job is not night_7's"
  [ "$(cat "$folder/recipe.out")" = "$listed" ] ||
    fail "[$options] the recipe listed '$(cat "$folder/recipe.out")', the README shows '$listed'"
  grep -qx "The Main Frame not found." "$night/tables/night_7.txt" ||
    fail "[$options] tables/night_7.txt lacks the message"
  grep -q '100%' "$folder/recipe.err" || fail "[$options] parallel drew no progress bar"

  # The merge: one copy of the heading lines and the records in name order.
  [ "$(cat "$night/overview_merged.txt")" = "$expected" ] ||
    fail "[$options] the merged overview differs from the frames measured in name order:
$(diff <(printf '%s\n' "$expected") "$night/overview_merged.txt")"
done
[ "${orders[0]}" != "${orders[1]}" ] || fail "the shuffled run ended in the order of the names"
echo "orders of the runs' lines:"
printf '  %s\n' "${orders[@]}"

# The lost frame found again: the second recipe runs only night_7 and the
# merged overview then holds all 16 frames.
folder=$scratch/src/run_j1
(cd "$folder" && ./make_sample night 7 >/dev/null)
(cd "$folder/night" && PATH=$folder:$PATH bash -c "$again" >"$folder/again.out" 2>"$folder/again.err") ||
  fail "the retry of the failed job failed: $(cat "$folder/again.err")"
[ ! -s "$folder/again.out" ] || fail "failed jobs listed after the retry: $(cat "$folder/again.out")"
[ "$(awk -F'\t' 'NR > 1' "$folder/night/jobs.log" | wc -l)" = 17 ] ||
  fail "the retry did not run exactly one job"
[ "$(cat "$folder/night/overview_merged.txt")" = "$(expected_overview $(seq 16))" ] ||
  fail "after the retry the merged overview is not all 16 frames in name order"
echo "PASS"
