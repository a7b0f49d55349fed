#!/bin/sh
# A batch spread over tasks as the README's "Large batches on many machines"
# shows: the job lines of a batch file, one line per task, run under GNU
# parallel four at a time from one program folder, write the numeric outputs
# that the whole batch run on one machine writes, and a failing job fails its
# own task only. Ends with 77 (skipped) when GNU parallel is not installed.
# Usage: batch_parallel.sh <tarnwick binary> <source folder>
set -u
bin=${1:?usage: batch_parallel.sh <tarnwick binary> <source folder>}
top=${2:?usage: batch_parallel.sh <tarnwick binary> <source folder>}
if ! command -v parallel >/dev/null 2>&1; then
  echo "GNU parallel is not installed (scripts/install-deps.sh installs it): the split batch was not run"
  exit 77
fi
. "$top/tests/shell/program_folder.sh"
# The lines that name the run's date and time, and the scratch folder, differ
# between any two runs.
clean() { sed -E -e 's/[0-9]{1,2}:[0-9]{2}:[0-9]{2}//g' -e 's#/tmp/[^ ]*##g' \
  -e 's/(Mon|Tue|Wed|Thu|Fri|Sat|Sun)[a-z]* [A-Z][a-z]+ [0-9]+ [0-9]{4}//g' "$1"; }

cp "$top"/data/examples/spice/* .
cat > jobs.bat <<'EOF'
* every shipped example deck, with each analysis it has
rc-filter.ckt /T
rc-filter.ckt /A ; the same circuit, another output file

semiconductors.ckt /T
bandpass.ckt /A
coupled-pair.ckt /T
transformer.ckt /T
missing.ckt /T
EOF

# One machine: the whole batch (the missing circuit fails it).
./tarnwick @jobs.bat > whole.txt 2>&1
[ $? -eq 1 ] || fail "whole batch: exit status is not 1"
mv data whole
mkdir data

# The same lines, one per task, under GNU parallel.
grep -v -e '^[[:space:]]*$' -e '^[*:]' jobs.bat |
  parallel -j4 --joblog tasks.log 'printf "%s\n" {} > task{#}.bat && ./tarnwick @task{#}.bat' > split.txt 2>&1
status=$?
[ "$status" -eq 1 ] || fail "split batch: $status tasks failed, not the one whose circuit is missing"
[ "$(awk 'NR > 1 && $7 != 0' tasks.log | wc -l)" -eq 1 ] || fail "split batch: the job log does not show one failed task"
grep -l missing.ckt task*.bat | sed 's/bat$/DOC/' | xargs grep -q "missing.ckt" || fail "split batch: the failed task's log does not name its circuit"
[ "$(ls task*.DOC | wc -l)" -eq 7 ] || fail "split batch: not one log per task"

ls whole > whole.list
ls data > split.list
cmp -s whole.list split.list || fail "split batch: other output files than the whole batch's: $(diff whole.list split.list | tr '\n' ' ')"
[ "$(wc -l < whole.list)" -eq 6 ] || fail "whole batch: $(wc -l < whole.list) output files, not 6"
for f in $(cat whole.list); do
  clean "whole/$f" > a.txt
  clean "data/$f" > b.txt
  cmp -s a.txt b.txt || fail "split batch: $f differs from the whole batch's"
done

[ "$failed" -eq 0 ] || exit 1
echo "split batch: all passed"
