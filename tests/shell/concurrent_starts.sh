#!/bin/sh
# Many programs started at once from one program folder, several rounds, each
# reading tarn.dat at start and writing it at the end while the others do the
# same: every run ends with status 0 and its settings saved, none reports a
# shared file missing or unwritable, the tarn.dat left behind reads whole and
# no scratch file stays behind.
# Usage: concurrent_starts.sh <tarnwick binary> <source folder> [rounds] [runs]
set -u
bin=${1:?usage: concurrent_starts.sh <tarnwick binary> <source folder> [rounds] [runs]}
top=${2:?usage: concurrent_starts.sh <tarnwick binary> <source folder> [rounds] [runs]}
rounds=${3:-3}
runs=${4:-24}
. "$top/tests/shell/program_folder.sh"
cp "$top/data/examples/spice/"* .

failed=0
round=1
while [ "$round" -le "$rounds" ]; do
  # The first round starts without tarn.dat: every run creates it at once.
  [ "$round" -eq 1 ] && rm -f tarn.dat
  pids=
  for n in $(seq 1 "$runs"); do
    ./tarnwick rc-filter.ckt /T > "out$n.txt" 2>&1 &
    pids="$pids $!"
  done
  n=1
  for pid in $pids; do
    wait "$pid"
    status=$?
    problem=
    [ "$status" -eq 0 ] || problem="exit status $status"
    grep -q -e 'File not found' -e 'Error in writing' "out$n.txt" && problem="$problem; a shared file failed"
    grep -q '^Settings saved:      yes' "out$n.txt" || problem="$problem; the settings were not saved"
    if [ "$round" -gt 1 ]; then
      grep -q '^Sections read:       \[Main\]' "out$n.txt" || problem="$problem; tarn.dat did not read whole"
    fi
    if [ -n "$problem" ]; then
      failed=$((failed + 1))
      echo "round $round, run $n: $problem"
      grep -v '^ ' "out$n.txt" | head -20
    fi
    n=$((n + 1))
  done
  round=$((round + 1))
done
if ls -A . data library | grep -q '~tw'; then
  echo "scratch files were left behind:"
  ls -A . data library | grep '~tw'
  failed=$((failed + 1))
fi
if [ "$failed" -ne 0 ]; then
  echo "$failed of $((rounds * runs)) simultaneous starts went wrong"
  exit 1
fi
echo "$((rounds * runs)) simultaneous starts, nothing lost"
