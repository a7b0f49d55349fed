#!/bin/sh
# Inputs past the program's bounds, through the real program, generated here
# and deleted with the scratch folder: a Touchstone file with numbers after
# a point's last value on its line, or with more frequency points than a
# table may hold, fails the run naming the file (and the line); a tarn.dat
# past the 256 MB bound (a sparse file: no disk is used) is refused by name
# and fails the run; an IBIS package model of 100,000 pins is checked in
# linear time; an IBIS table past the bound fails its batch job.
# Usage: input_bounds.sh <tarnwick binary> <source folder>
set -u
bin=${1:?usage: input_bounds.sh <tarnwick binary> <source folder>}
top=${2:?usage: input_bounds.sh <tarnwick binary> <source folder>}
. "$top/tests/shell/program_folder.sh"

cp "$top/tests/data/nport/rc-two-port.cir" "$top/tests/data/nport/rc.s2p" .
timeout 300 ./tarnwick rc-two-port.cir /A > out.txt 2>&1 || fail "the whole file: exit status $?"

# One more number after the third point's values (line 5 of the file).
awk 'NR == 5 { $0 = $0 " 0.5" } { print }' "$top/tests/data/nport/rc.s2p" > rc.s2p
timeout 300 ./tarnwick rc-two-port.cir /A > out.txt 2>&1
status=$?
[ $status -eq 1 ] || fail "extra number: exit status $status, not 1"
grep -aq "The file .*rc.s2p has more numbers on line 5 than its frequency point takes" out.txt ||
  fail "extra number: not named with file and line: $(grep -a Error out.txt | head -2)"

# 200,001 rising frequencies: one point more than a table holds.
awk 'BEGIN { print "# Hz S RI R 50"; for (i = 1; i <= 200001; ++i) print i, "0 0 0 0 0 0 0 0" }' > rc.s2p
timeout 300 ./tarnwick rc-two-port.cir /A > out.txt 2>&1
status=$?
[ $status -eq 1 ] || fail "too many points: exit status $status, not 1"
grep -aq "The file .*rc.s2p holds too large a table: more than 200000 frequency points" out.txt ||
  fail "too many points: not named: $(grep -a Error out.txt | head -2)"
rm -f rc.s2p

# tarn.dat past the bound: told by name, the run fails.
printf 'T\nV1 1 0 1\nR1 1 0 1K\n.TRAN 1N 10N\n.END\n' > ok.ckt
truncate -s 300M tarn.dat
timeout 300 ./tarnwick ok.ckt /T > out.txt 2>&1
status=$?
[ $status -eq 1 ] || fail "300 MB tarn.dat: exit status $status, not 1"
grep -aq "tarn.dat' is larger than 256 MB" out.txt ||
  fail "300 MB tarn.dat: not refused by name: $(grep -a Error out.txt | head -2)"
rm -f tarn.dat

# A package model of 100,000 pins with banded matrices, named by the test
# component file: the check and the batch job end well inside the time a
# quadratic check took (about 45 s of a processor without the sanitizers).
cp "$top/tests/data/ibis/clean.ibs" .
python3 - <<'EOF'
n = 100000
lines = ['[IBIS Ver]      3.2', '[File Name]     so3.pkg', '[File Rev]      1.0',
         '[Define Package Model] SO3PKG', '[Manufacturer]  Tarnwick Test Parts', '[OEM]           Tarnwick',
         '[Description]   a package of many pins', '[Number Of Pins] %d' % n, '[Pin Numbers]']
lines += [str(i + 1) for i in range(n)]
lines.append('[Model Data]')
for kind, value in (('Resistance', '0.1'), ('Inductance', '2nH'), ('Capacitance', '0.5pF')):
    lines += ['[%s Matrix] Banded_matrix' % kind, '[Bandwidth] 0']
    for i in range(n):
        lines += ['[Row] %d' % (i + 1), value]
lines += ['[End Model Data]', '[End Package Model]', '[End]']
open('so3.pkg', 'w').write('\n'.join(lines) + '\n')
EOF
printf 'clean.ibs\n' > jobs.bat
# The bound is on the job's processor time: on a machine busy with other
# work its wall time measures the scheduler as much as the check.
read -r status took <<DONE
$(python3 - <<'PY'
import resource, subprocess
with open('out.txt', 'w') as out:
    try:
        status = subprocess.run(['./tarnwick', '@jobs.bat'], stdout=out, stderr=subprocess.STDOUT,
                                timeout=300).returncode
    except subprocess.TimeoutExpired:
        status = 124
used = resource.getrusage(resource.RUSAGE_CHILDREN)
print(status, int(used.ru_utime + used.ru_stime))
PY
)
DONE
[ "$status" -eq 124 ] && fail "100,000-pin package: the check did not end in 300 s"
[ "$took" -le 60 ] || fail "100,000-pin package: the job took $took s of processor time"
grep -q '^clean.ibs *translated' jobs.DOC || fail "100,000-pin package: not translated: $(grep -a Error jobs.DOC | head -2)"

# A [Pulldown] table of 10,001 rows more than the file had: one past the
# bound. The job fails naming the line of the first row left out, and the
# library an earlier run wrote stays as it was.
cp "$top/tests/data/ibis/so3.pkg" .
awk 'NR == 48 { for (i = 0; i < 10001; ++i) printf " %.5f -0.1 -0.1 -0.1\n", -1000 + i * 0.00001 } { print }' \
  "$top/tests/data/ibis/clean.ibs" > clean.ibs
echo '* an earlier library' > clean.lib
timeout 300 ./tarnwick @jobs.bat > out.txt 2>&1
status=$?
[ $status -eq 1 ] || fail "10,001-row table: exit status $status, not 1"
grep -aq "clean.ibs: a table holds more than 10000 rows (line 10048); .*clean.lib is left as it was" jobs.DOC ||
  fail "10,001-row table: not named: $(grep -a 'rows\|Error' jobs.DOC | head -3)"
[ "$(cat clean.lib)" = '* an earlier library' ] || fail "10,001-row table: the earlier library was replaced"

echo "$failed failed"
[ "$failed" -eq 0 ]
