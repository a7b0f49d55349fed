#!/bin/sh
# Six batch runs started at once from one program folder, ten rounds: each
# round starts without library indexes and without tarn.dat, so every program
# rebuilds the same indexes and writes the same settings file at the same time.
# No run may lose a simulation, report a missing index or fail to write tarn.dat.
# Usage: concurrent_batches.sh <tarnwick binary> <source folder> [rounds] [runs]
set -u
bin=${1:?usage: concurrent_batches.sh <tarnwick binary> <source folder> [rounds] [runs]}
top=${2:?usage: concurrent_batches.sh <tarnwick binary> <source folder> [rounds] [runs]}
rounds=${3:-10}
runs=${4:-6}
. "$top/tests/shell/program_folder.sh"
cp "$top/data/examples/spice/"* .

jobs=3
for n in $(seq 1 "$runs"); do
  printf 'semiconductors.ckt /T\nrc-filter.ckt /T\nbandpass.ckt /A\n' > "jobs$n.bat"
done

failed=0
round=1
while [ "$round" -le "$rounds" ]; do
  rm -f library/*.INX ./*.INX tarn.dat
  pids=
  for n in $(seq 1 "$runs"); do
    rm -f "jobs$n.DOC"
    ./tarnwick "@$home/jobs$n.bat" > "out$n.txt" 2>&1 &
    pids="$pids $!"
  done
  n=1
  for pid in $pids; do
    wait "$pid"
    status=$?
    log=$(tr -d '\r' < "jobs$n.DOC" 2>/dev/null)
    problem=
    [ "$status" -eq 0 ] || problem="exit status $status"
    echo "$log" | grep -q "^Total Simulations $jobs\$" || problem="$problem; not every simulation ran"
    grep -q -e 'File not found' -e 'Error in writing' "out$n.txt" && problem="$problem; a shared file failed"
    echo "$log" | grep -q -e 'File not found' -e 'Error in writing' && problem="$problem; the log reports a shared file"
    if [ -n "$problem" ]; then
      failed=$((failed + 1))
      echo "round $round, run $n: $problem"
      echo "-- its log:"; echo "$log"
      echo "-- its output:"; grep -v '^ ' "out$n.txt" | head -40
    fi
    n=$((n + 1))
  done
  round=$((round + 1))
done
if [ "$failed" -ne 0 ]; then
  echo "$failed of $((rounds * runs)) batch runs lost work"
  exit 1
fi
echo "all $((rounds * runs)) batch runs ran their $jobs simulations"
