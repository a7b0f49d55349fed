#!/bin/sh
# Binary model libraries of an older format, opened by name through the real
# program, are written again in the current format under their own name while
# the old file is kept beside them as NAME.A. The library's name holds a whole
# library at every moment: on a full disk the old file stays in place, the
# failure names it and the run ends with status 1, and no NAME.A or temporary
# file is left; two programs converting the same library at once keep one
# NAME.A and no stray NAME.B.
# Usage: old_libraries.sh <tarnwick binary> <source folder>
set -u
bin=${1:?usage: old_libraries.sh <tarnwick binary> <source folder>}
top=${2:?usage: old_libraries.sh <tarnwick binary> <source folder>}
. "$top/tests/shell/program_folder.sh"

# A library of the format before the file header (version 5: single-precision
# values) with $2 diode models, written to $1.
old_library() {
  python3 - "$1" "$2" <<'EOF'
import struct, sys
models = []
for i in range(int(sys.argv[2])):
    values = [1e-14 * (i + 1), 1.7] + [0.0] * 29
    header = struct.pack('<h24sh42s', 4 * len(values), b'D%d' % i, 1, b'old diode')
    models.append(header + struct.pack('<%df' % len(values), *values))
with open(sys.argv[1], 'wb') as out:
    out.write(struct.pack('<hhh', 5, len(models), 0) + b''.join(models))
EOF
}

is_current() { [ "$(head -c 3 "$1")" = LBR ]; }

# A plain conversion: the current format under the name, the old file as OLD.A.
old_library OLD.lbr 3
cp OLD.lbr old.keep
timeout 120 ./tarnwick OLD.lbr > out.txt 2>&1
status=$?
[ $status -eq 0 ] || fail "conversion: exit status $status: $(grep -a Error out.txt | head -2)"
is_current OLD.lbr || fail "conversion: OLD.lbr is not in the current format"
cmp -s OLD.A old.keep || fail "conversion: OLD.A does not hold the old library"
[ -e OLD.B ] && fail "conversion: a second old copy OLD.B was made"
rm -f OLD.lbr OLD.A

# A full disk (files limited to 40 KB, tarn.dat fits, the converted library
# of about 64 KB does not): the old library stays under its name.
old_library BIG.lbr 200
cp BIG.lbr big.keep
(trap '' XFSZ; ulimit -f 80 && exec ./tarnwick BIG.lbr) > out.txt 2>&1
status=$?
[ $status -eq 1 ] || fail "full disk: exit status $status, not 1"
cmp -s BIG.lbr big.keep || fail "full disk: BIG.lbr is no longer the old library"
grep -aq "Error in writing file $home/BIG.lbr" out.txt || fail "full disk: the failure does not name BIG.lbr: $(grep -a Error out.txt | head -2)"
[ -e BIG.A ] && fail "full disk: BIG.A was left although nothing was converted"
ls -A | grep -q '~tw' && fail "full disk: a temporary file was left: $(ls -A | grep '~tw')"

# Once there is room the same library converts.
timeout 120 ./tarnwick BIG.lbr > out.txt 2>&1 || fail "after the full disk: the conversion failed"
is_current BIG.lbr || fail "after the full disk: BIG.lbr is not in the current format"
cmp -s BIG.A big.keep || fail "after the full disk: BIG.A does not hold the old library"

# Two programs open the same old library at once, five rounds.
for round in 1 2 3 4 5; do
  rm -f TWO.lbr TWO.A TWO.B
  cp big.keep TWO.lbr
  timeout 120 ./tarnwick TWO.lbr > two1.txt 2>&1 &
  first=$!
  timeout 120 ./tarnwick TWO.lbr > two2.txt 2>&1
  second=$?
  wait $first
  [ $? -eq 0 ] && [ $second -eq 0 ] || fail "round $round: a program failed: $(grep -a Error two1.txt two2.txt | head -2)"
  is_current TWO.lbr || fail "round $round: TWO.lbr is not in the current format"
  cmp -s TWO.A big.keep || fail "round $round: TWO.A does not hold the old library"
  [ -e TWO.B ] && fail "round $round: a stray TWO.B was left"
done

echo "$failed failed"
[ "$failed" -eq 0 ]
