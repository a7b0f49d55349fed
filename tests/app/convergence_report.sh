#!/bin/sh
# A run that ends because its iteration cannot converge names what failed,
# through the real program off-screen: a function source whose output turns
# its own input over settles nowhere. Run alone, the numeric output tells the
# time and the part after the "At Time=" line; in a batch the part's line goes
# to the batch log instead.
# Usage: convergence_report.sh <tarnwick binary> <source folder>
set -u
bin=${1:?usage: convergence_report.sh <tarnwick binary> <source folder>}
top=${2:?usage: convergence_report.sh <tarnwick binary> <source folder>}
. "$top/tests/shell/program_folder.sh"

printf 'A switch whose output turns its own input over\nB1 3 0 V=IF(V(2)>0.5, 0, 1)\nR2 3 2 1\nR3 2 0 1K\n.TRAN 0.1U 1U\n.PRINT TRAN V(2)\n.END\n' > flip.ckt

./tarnwick flip.ckt /T > out.txt 2>&1
grep -q 'Internal time step too small' out.txt || fail "alone: the run did not fail as the deck makes it"
grep -A1 '^At Time= .* the following devices failed to converge\.' data/flip.TNO | grep -q '^Function Source B1' ||
  fail "alone: the numeric output does not name the part that failed to converge"

rm -f data/flip.TNO
printf 'flip.ckt /T\n' > jobs.bat
./tarnwick @jobs.bat > batch.txt 2>&1
grep -q '^Function Source B1' jobs.DOC || fail "batch: the log does not name the part that failed to converge"
! grep -q 'following devices failed to converge' data/flip.TNO 2>/dev/null ||
  fail "batch: the failures went to the numeric output as well as to the log"

[ "$failed" -eq 0 ] || { cat out.txt; cat jobs.DOC 2>/dev/null; exit 1; }
echo "convergence report: all passed"
