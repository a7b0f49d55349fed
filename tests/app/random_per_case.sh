#!/bin/sh
# A random value drawn once per run, in a device's value, through the real
# program off-screen in a batch: each case of a temperature list or a stepped
# parameter draws its own RNDR, in a transient and in a DC sweep, so every
# case prints a value of its own.
# Usage: random_per_case.sh <tarnwick binary> <source folder>
set -u
bin=${1:?usage: random_per_case.sh <tarnwick binary> <source folder>}
top=${2:?usage: random_per_case.sh <tarnwick binary> <source folder>}
. "$top/tests/shell/program_folder.sh"

# E1 puts 1 + 1000 RNDR (between 1 and 1001) on node 1; three cases each.
# (Printed to four digits, values between 1 and 2 would repeat by chance in
# about one run of a hundred; spread over a thousand they do not.) A line:
# batch option | output extension | analysis and print lines | series lines
while IFS='|' read -r option extension analysis series; do
  printf "Random source\nV2 2 0 1\nR2 2 0 1K\nE1 1 0 VALUE={1+1000*RNDR}\nR1 1 0 1K\n$series\n$analysis\n.END\n" > rnd.ckt
  printf 'rnd.ckt %s\n' "$option" > jobs.bat
  rm -f "data/rnd.$extension"
  ./tarnwick @jobs.bat > out.txt 2>&1 || fail "$option $series: exit status $?"
  # The value each case prints on its first row (time or sweep value 0).
  values=$(awk '$1 == "0.000u" || $1 == "0.000" { print $2 }' "data/rnd.$extension" 2>/dev/null)
  cases=$(printf '%s\n' "$values" | grep -c .)
  distinct=$(printf '%s\n' "$values" | grep . | sort -u | grep -c .)
  [ "$cases" -eq 3 ] || fail "$option $series: $cases cases printed, not 3"
  [ "$distinct" -eq 3 ] || fail "$option $series: the cases print $(echo $values) - a value repeats"
done <<'CASES'
/T|TNO|.TRAN 1U 2U\n.PRINT TRAN V(1)|.TEMP 0 27 50
/T|TNO|.TRAN 1U 2U\n.PRINT TRAN V(1)|.PARAM X=1\n.STEP PARAM X LIST 1 2 3
/D|DNO|.DC V2 0 1 1\n.PRINT DC V(1)|.TEMP 0 27 50
CASES

[ "$failed" -eq 0 ] || { cat out.txt; exit 1; }
echo "random per case: all passed"
