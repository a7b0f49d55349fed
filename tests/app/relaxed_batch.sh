#!/bin/sh
# A batch job whose run Convergence Assist relaxes, through the real program
# off-screen: the run passes and the circuit file stays as it was, unless the
# batch was told /SAVE, which saves the relaxed options (before the deck's
# .END, where they are read) as it saves every change the runs made.
# Usage: relaxed_batch.sh <tarnwick binary> <source folder>
set -u
bin=${1:?usage: relaxed_batch.sh <tarnwick binary> <source folder>}
top=${2:?usage: relaxed_batch.sh <tarnwick binary> <source folder>}
. "$top/tests/shell/program_folder.sh"

printf '%s\n' 'stubborn' 'V1 IN 0 SIN(3 2 1K)' 'R1 IN OUT 1K' 'D1 OUT 0 DMOD' '.MODEL DMOD D' '.OPTIONS ITL1=1' \
  '.TRAN 0.1M 1M' '.END' > stubborn.ckt
cp stubborn.ckt original.ckt
printf 'stubborn.ckt /T\n' > runs.bat

./tarnwick @runs.bat > out.txt 2> err.txt
status=$?
[ "$status" -eq 0 ] || fail "without /SAVE: exit status $status: $(cat err.txt)"
cmp -s stubborn.ckt original.ckt || fail "without /SAVE the batch wrote the circuit: $(cat stubborn.ckt)"

./tarnwick @runs.bat /SAVE > out.txt 2> err.txt
status=$?
[ "$status" -eq 0 ] || fail "with /SAVE: exit status $status: $(cat err.txt)"
saved=$(grep -v '^;\$' stubborn.ckt | tr -d '\r' | tr '\n' '|')
case $saved in
*'|.OPTIONS ITL1=250|.TRAN 0.1M 1M|.OPTIONS PIVREL=1|.OPTIONS GMIN=1e-09|.END|'*) ;;
*) fail "with /SAVE the relaxed options were not saved before .END: $saved" ;;
esac

[ "$failed" -eq 0 ] || exit 1
echo "relaxed batch: all passed"
