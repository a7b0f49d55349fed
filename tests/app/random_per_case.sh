#!/bin/sh
# A random value drawn once per run, in a device's value, through the real
# program off-screen in a batch: each case of a temperature list or a stepped
# parameter draws its own RNDR, so every case prints a value of its own.
# Usage: random_per_case.sh <tarnwick binary> <source folder>
set -u
bin=${1:?usage: random_per_case.sh <tarnwick binary> <source folder>}
top=${2:?usage: random_per_case.sh <tarnwick binary> <source folder>}
. "$top/tests/shell/program_folder.sh"

# E1 puts 1 + RNDR (between 1 and 2) on node 1; three cases each.
for series in '.TEMP 0 27 50' '.PARAM X=1\n.STEP PARAM X LIST 1 2 3'; do
  printf "Random source\nE1 1 0 VALUE={1+RNDR}\nR1 1 0 1K\n$series\n.TRAN 1U 2U\n.PRINT TRAN V(1)\n.END\n" > rnd.ckt
  printf 'rnd.ckt /T\n' > jobs.bat
  rm -f data/rnd.TNO
  ./tarnwick @jobs.bat > out.txt 2>&1 || fail "$series: exit status $?"
  # The value each case prints at T=0.
  values=$(awk '$1 == "0.000u" { print $2 }' data/rnd.TNO 2>/dev/null)
  cases=$(printf '%s\n' "$values" | grep -c .)
  distinct=$(printf '%s\n' "$values" | grep . | sort -u | grep -c .)
  [ "$cases" -eq 3 ] || fail "$series: $cases cases printed, not 3"
  [ "$distinct" -eq 3 ] || fail "$series: the cases print $(echo $values) - a value repeats"
done

[ "$failed" -eq 0 ] || { cat out.txt; exit 1; }
echo "random per case: all passed"
