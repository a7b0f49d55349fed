#!/bin/sh
# How batches end, through the real program off-screen: a job whose run fails
# (a lossy line's run that begins again at T=0 and fails again, its message
# naming the line and the time) fails the batch
# with status 1, its message in the log and a line on the standard error
# stream; a GOTO loop that runs no job ends the batch naming its label and
# line; a looping batch that is killed keeps the log of the jobs that ended.
# Usage: batch_ends.sh <tarnwick binary> <source folder>
set -u
bin=${1:?usage: batch_ends.sh <tarnwick binary> <source folder>}
top=${2:?usage: batch_ends.sh <tarnwick binary> <source folder>}
. "$top/tests/shell/program_folder.sh"

cp "$top/data/examples/spice/"* .
cp "$top/tests/spice3/lossy-restart.ckt" lossy.ckt

# A failed run among good ones.
printf 'lossy.ckt /T\nrc-filter.ckt /T\n' > runs.bat
./tarnwick @runs.bat > out.txt 2> err.txt
status=$?
[ "$status" -eq 1 ] || fail "failed run: exit status $status"
grep -q "The batch had 1 failure: see .*runs.DOC" err.txt || fail "failed run: the standard error stream does not say so: $(cat err.txt)"
grep -qF "Floating point 'underflow' in the lossy transmission line T1 at T=9.80973e-07." runs.DOC || fail "failed run: the log lacks the run's message"
grep -q '^lossy.ckt' runs.DOC && fail "failed run: the log has a result line for the failed run"
grep -q '^rc-filter.ckt      /T' runs.DOC || fail "failed run: the good job after it has no line"

# A loop that runs no job ends, quickly.
printf 'rc-filter.ckt /T\nLABEL AGAIN\n* nothing to run\nGOTO AGAIN\n' > loop.bat
timeout 60 ./tarnwick @loop.bat > out.txt 2> err.txt
status=$?
[ "$status" -eq 1 ] || fail "empty loop: exit status $status"
grep -q 'GOTO AGAIN on line 4 loops back to its LABEL without running a job.' loop.DOC ||
  fail "empty loop: the log does not name the label and line"
grep -q 'The batch had 1 failure' err.txt || fail "empty loop: the standard error stream does not say so"
grep -q '^Total Simulations 1' loop.DOC || fail "empty loop: the log has no totals"

# A loop with a job runs until stopped; killed, it leaves the log of the jobs that ended.
printf 'LABEL AGAIN\nrc-filter.ckt /T\nGOTO AGAIN\n' > forever.bat
ended() { n=$(grep -c '^rc-filter.ckt      /T' forever.DOC 2>/dev/null); echo "${n:-0}"; }
./tarnwick @forever.bat > out.txt 2> err.txt &
pid=$!
n=0
while [ "$n" -lt 600 ] && [ "$(ended)" -lt 2 ]; do
  sleep 0.1
  n=$((n + 1))
done
kill -KILL "$pid"
wait "$pid" 2>/dev/null
[ "$(ended)" -ge 2 ] || fail "killed loop: the log lacks the jobs that ended"
grep -q '^Circuit               Analog' forever.DOC || fail "killed loop: the log lacks its header"

[ "$failed" -eq 0 ] || exit 1
echo "batch ends: all passed"
