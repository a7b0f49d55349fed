#!/bin/sh
# A digital comparison in a batch, through the real program off-screen: a
# DIFA curve whose inputs drift apart past its tolerance writes error lines
# into the batch log naming the circuit, the time and the curve; a curve
# whose inputs stay within the tolerance writes none.
# Usage: difference_report.sh <tarnwick binary> <source folder>
set -u
bin=${1:?usage: difference_report.sh <tarnwick binary> <source folder>}
top=${2:?usage: difference_report.sh <tarnwick binary> <source folder>}
. "$top/tests/shell/program_folder.sh"

# V(1) rises from 0 to 1 V over 1 us; V(2) stays at 0: they differ by more
# than 0.5 V from 0.5 us on, never by more than 2 V.
printf 'A ramp against ground\nV1 1 0 PWL(0 0 1U 1)\nR1 1 0 1K\nV2 2 0 0\nR2 2 0 1K\n.TRAN 0.1U 1U\n.PRINT TRAN DIFA(V(1),V(2),0.5) DIFA(V(1),V(2),2)\n.END\n' > ramp.ckt
printf 'ramp.ckt /T\n' > jobs.bat
./tarnwick @jobs.bat > out.txt 2>&1 || fail "batch: exit status $?"
errors=$(grep -c '^ramp\.ckt At T = .*, DIFA(V(1),V(2),0\.5) generated an error\.' jobs.DOC)
[ "$errors" -gt 0 ] || fail "the log does not tell the times past the tolerance"
[ "$errors" -le 20 ] || fail "the report goes on past 20 lines ($errors)"
early=$(sed -n 's/^ramp\.ckt At T = \([^,]*\), DIFA.*/\1/p' jobs.DOC | awk '$1 < 5e-07' | head -1)
[ -z "$early" ] || fail "a time within the tolerance is logged as an error: $early"
grep -q 'DIFA(V(1),V(2),2) generated an error' jobs.DOC && fail "the curve within its tolerance is logged"

[ "$failed" -eq 0 ] || { cat out.txt; cat jobs.DOC 2>/dev/null; exit 1; }
echo "difference report: all passed"
