#!/bin/sh
# A disk that fills up under the real program, without a mount and also as
# root: the program runs where files cannot grow past a size (ulimit -f, with
# SIGXFSZ ignored so that the write fails with EFBIG as on a full disk). The
# numeric output, tarn.dat and a batch's numeric output must each fail naming
# the file, keep the previous file whole, leave no scratch file behind and end
# the program with status 1.
# Usage: disk_full.sh <tarnwick binary> <source folder>
set -u
bin=${1:?usage: disk_full.sh <tarnwick binary> <source folder>}
top=${2:?usage: disk_full.sh <tarnwick binary> <source folder>}
. "$top/tests/shell/program_folder.sh"

fail() {
  echo "$*"
  echo "-- the program said:"
  cat out.txt 2>/dev/null
  exit 1
}

# Runs the program with files limited to $1 blocks of 512 bytes.
limited() {
  blocks=$1
  shift
  (trap '' XFSZ; ulimit -f "$blocks" && exec ./tarnwick "$@") > out.txt 2>&1
}

# Nothing but the named files may be left in a folder.
only() {
  folder=$1
  shift
  left=$(ls -A "$folder" | sort | tr '\n' ' ')
  [ "$left" = "$*" ] || fail "$folder holds '$left', not '$*'"
}

printf 'Big\nV1 1 0 SIN(0 1 1MEG)\nR1 1 2 1K\nC1 2 0 1N\n.PRINT TRAN V(2)\n.TRAN 1n 100u\n.END\n' > big.ckt
printf 'Small\nV1 1 0 1\nR1 1 0 1K\n.TRAN 1n 10n\n.END\n' > small.ckt
printf 'big.ckt /T\n' > jobs.bat

# Whole files first: the numeric output, tarn.dat and the library indexes.
./tarnwick big.ckt /T > out.txt 2>&1 || fail "the run without a limit failed"
./tarnwick small.ckt /T > out.txt 2>&1 || fail "the small run without a limit failed"
cp data/big.TNO big.keep
[ "$(wc -c < data/big.TNO)" -gt 51200 ] || fail "the numeric output is too small to fill the disk"
[ "$(wc -c < tarn.dat)" -gt 5120 ] || fail "tarn.dat is too small to fill the disk"
[ "$(wc -c < data/small.TNO)" -lt 5120 ] || fail "the small numeric output fills the disk"

# The numeric output fills the disk (50 KB).
limited 100 big.ckt /T
status=$?
[ "$status" -eq 1 ] || fail "numeric output: exit status $status, not 1"
grep -qF "Error in writing file $home/data/big.TNO." out.txt || fail "numeric output: the failure does not name it"
cmp -s data/big.TNO big.keep || fail "numeric output: the previous one was lost"
only data "big.TNO small.TNO "

# tarn.dat fills the disk (5 KB); the small run's output fits.
cp tarn.dat tarn.keep
limited 10 small.ckt /T
status=$?
[ "$status" -eq 1 ] || fail "tarn.dat: exit status $status, not 1"
grep -qF "Error in writing file $home/tarn.dat." out.txt || fail "tarn.dat: the failure does not name it"
grep -q "Settings saved:      failed" out.txt || fail "tarn.dat: the failure is not told"
cmp -s tarn.dat tarn.keep || fail "tarn.dat: the previous one was lost"

# A batch job's numeric output fills the disk: the log says so and names it.
limited 100 "@$home/jobs.bat"
status=$?
[ "$status" -eq 1 ] || fail "batch: exit status $status, not 1"
grep -qF "Error in writing file $home/data/big.TNO." jobs.DOC || fail "batch: the log does not name the numeric output"
grep -q "^Total Simulations 0" jobs.DOC || fail "batch: the failed run counts as a simulation"
cmp -s data/big.TNO big.keep || fail "batch: the previous numeric output was lost"

only data "big.TNO small.TNO "
ls -A . library | grep -q '~tw' && fail "scratch files were left: $(ls -A . library | grep '~tw')"
echo "every full disk was reported and lost nothing"
