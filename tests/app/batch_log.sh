#!/bin/sh
# The batch log through the real program, off-screen: two circuits whose names
# differ only past the twelfth character of their base names are told apart,
# a name too long for the column has a line of its own, and a stepped run
# logs the iterations of all its cases (four cases alike: four times the
# iterations of one, whether the cases ran here or on other threads), and a
# model parameter the model type does not have is told with its line, and a
# model beyond a limit of user.san is told as the window's run tells it.
# Usage: batch_log.sh <tarnwick binary> <source folder>
set -u
bin=${1:?usage: batch_log.sh <tarnwick binary> <source folder>}
top=${2:?usage: batch_log.sh <tarnwick binary> <source folder>}
. "$top/tests/shell/program_folder.sh"

deck() {
  printf 'Stepped low-pass\nV1 1 0 PULSE(0 1 0 1N 1N 5N 10N)\nR1 1 2 {RV}\nC1 2 0 1P\n.PARAM RV=1K\n%s\n.TRAN 0.1N 20N\n.PRINT TRAN V(2)\n.END\n' "$1"
}
deck '' > rc_ladder_50.ckt
deck '' > rc_ladder_500.ckt
deck '' > a_circuit_named_at_length.ckt
deck '.STEP PARAM RV LIST 1K 1K 1K 1K' > stepped_4.ckt
printf 'JFET\nV1 D 0 5\nJ1 D 0 0 JX\n.MODEL JX NJF (VTO=-2 B=1.5)\n.TRAN 1N 10N\n.END\n' > jfet_b.ckt
printf 'Limits\nV1 B 0 0.7\nV2 C 0 5\nQ1 C B 0 QBIG\n.MODEL QBIG NPN (BF=1000)\n.TRAN 1N 10N\n.END\n' > big_bf.ckt
printf '[NPN]\nBF=,500\n' > user.san
printf 'rc_ladder_50.ckt /T\nrc_ladder_500.ckt /T\na_circuit_named_at_length.ckt /T\nstepped_4.ckt /T\njfet_b.ckt /T\nbig_bf.ckt /T\n' > jobs.bat
./tarnwick @jobs.bat > out.txt 2>&1 || fail "batch: exit status $?"

grep -q '^rc_ladder_50.ckt   /T      2 ' jobs.DOC || fail "rc_ladder_50.ckt is not logged by its name"
grep -q '^rc_ladder_500.ckt  /T      2 ' jobs.DOC || fail "rc_ladder_500.ckt is not logged by its whole name"
grep -A1 '^a_circuit_named_at_length.ckt$' jobs.DOC | grep -q '^                   /T      2 ' ||
  fail "a name longer than the column is not on a line of its own above its figures"
one=$(sed -n 's#^rc_ladder_50.ckt   /T *[0-9]* *\([0-9]*\) .*#\1#p' jobs.DOC | head -n 1)
four=$(sed -n 's#^stepped_4.ckt      /T *[0-9]* *\([0-9]*\) .*#\1#p' jobs.DOC | head -n 1)
[ -n "$one" ] && [ "$one" -gt 0 ] || fail "one case: no iterations logged"
[ "${four:-0}" = "$((${one:-0} * 4))" ] || fail "four cases logged ${four:-none} iterations, one case $one"

# A parameter the JFET does not have is told in the log, naming its line, and the job runs.
grep -q 'Unknown parameter B in model JX.' jobs.DOC || fail "the unknown parameter is not in the log"
grep -q 'Line:	4' jobs.DOC || fail "the unknown parameter's line is not in the log"
grep -q '^jfet_b.ckt         /T      1 ' jobs.DOC || fail "the job with the unknown parameter did not run"

# The model beyond its limit: told in the log, and the job runs.
grep -q 'Warning parameter BF=1000 is too big(max=500) in model QBIG.' jobs.DOC ||
  fail "the model-limit warning is not in the log"
grep -q '^big_bf.ckt         /T      2 ' jobs.DOC || fail "the job with the model-limit warning did not run"
grep -q '^Warning parameter BF=1000 is too big(max=500) in model QBIG.' data/big_bf.TNO ||
  fail "the model-limit warning is not in the numeric output"

[ "$failed" -eq 0 ] || { cat jobs.DOC; exit 1; }
echo "batch log: all passed"
