#!/bin/sh
# Bad decks through the real program, off-screen: each is refused or ends
# with one clear message, exit status 1, within its time bound, and leaves the
# deck as it was; a run that fails marks its numeric output; a batch names
# the file it could not open, not one an earlier step left behind.
# Usage: bad_input.sh <tarnwick binary> <source folder>
set -u
bin=${1:?usage: bad_input.sh <tarnwick binary> <source folder>}
top=${2:?usage: bad_input.sh <tarnwick binary> <source folder>}
. "$top/tests/shell/program_folder.sh"

# Far above what a refused deck takes, even under the sanitizers on a loaded
# machine (about 40 s there), far below a run that is not bounded at all.
bound=150

failed=0
fail() {
  echo "$*"
  echo "-- the program said:"
  grep -A3 'TW8' out.txt | head -20
  failed=$((failed + 1))
}

hdr='T\nV1 1 0 1\nR1 1 2 1K\nC1 2 0 1N\n'
# name | switch | statements after the header | message that must show once
while IFS='|' read -r name switch body message; do
  printf "$hdr$body\n.END\n" > "$name.ckt"
  cp "$name.ckt" keep.ckt
  timeout "$bound" ./tarnwick "$name.ckt" "$switch" > out.txt 2>&1
  status=$?
  [ "$status" -eq 1 ] || fail "$name: exit status $status, not 1"
  [ "$(grep -cF "$message" out.txt)" -eq 1 ] || fail "$name: '$message' not shown once"
  cmp -s "$name.ckt" keep.ckt || fail "$name: the deck changed"
done <<'CASES'
nanstep|/T|.TRAN NAN 100N|The time steps of .TRAN must be numbers > 0.
wordstep|/T|.TRAN FOO 100N|The time steps of .TRAN must be numbers > 0.
laterstep|/T|.TRAN {TS} 100N\n.PARAM TS=-1N|The time steps of .TRAN must be numbers > 0.
nanend|/T|.TRAN 1N NAN|Unknown identifier 'NAN' in 'NAN'.
manyac|/A|.AC LIN 1E12 1 1MEG|the limit of one AC run.
manydc|/D|.DC V1 0 1 1E-15|the limit of one DC sweep variable.
cold|/T|.TEMP -1000\n.TRAN 1N 100N|Temperatures must be numbers of at least -273.15 degrees
selfparam|/T|.PARAM X={X}\nR9 2 0 {X}\n.TRAN 1N 100N|'.PARAM X' refers to itself
CASES

# A DC sweep that never converges says so and its numeric output ends marked.
printf 'T\nV1 1 0 1\nR1 1 2 1K\nB1 3 0 V=1-(V(3)>0.5)\nR3 3 0 1K\nR2 2 0 1K\n.DC V1 0 1 0.1\n.END\n' > loop.ckt
timeout "$bound" ./tarnwick loop.ckt /D > out.txt 2>&1
status=$?
[ "$status" -eq 1 ] || fail "loop: exit status $status, not 1"
grep -qF 'No point of the DC sweep converged' out.txt || fail "loop: no message"
tail -1 data/loop.DNO | grep -qF 'The run failed before its end' || fail "loop: the numeric output is not marked"

# A batch names the deck it could not open, after a job that wrote a file.
printf 'loop.ckt /D\nmissing.ckt /T\n' > jobs.bat
timeout "$bound" ./tarnwick "@$home/jobs.bat" > out.txt 2>&1
status=$?
[ "$status" -eq 1 ] || fail "batch: exit status $status, not 1"
grep -q "No such file or directory $home/.*missing.ckt" jobs.DOC || fail "batch: the missing deck is not named: $(cat jobs.DOC)"
grep -q 'loop.DNO' jobs.DOC && fail "batch: the log names the earlier job's numeric output"

[ "$failed" -eq 0 ] || exit 1
echo "every bad input was refused once, with status 1"
