#!/bin/sh
# Damaged binary model libraries through the real program, named by a deck's
# .LIB and opened by name: each is refused with a message naming the file and
# what is wrong with it (a short file is no full disk), the run ends with
# status 1, and no index is written for the library.
# Usage: damaged_libraries.sh <tarnwick binary> <source folder>
set -u
bin=${1:?usage: damaged_libraries.sh <tarnwick binary> <source folder>}
top=${2:?usage: damaged_libraries.sh <tarnwick binary> <source folder>}
. "$top/tests/shell/program_folder.sh"

# The current format with one diode DX (IS, N): whole, cut short, the file
# header alone, bytes of no library, and a NaN for IS.
python3 - <<'EOF'
import struct
def counted(s):
    return struct.pack('<h', len(s)) + s
header = b'LBR\0' + struct.pack('<i', 0x6000B) + b'Tarnwick' + b'\0' * 8
tables = b'\0' * 256 + struct.pack('<iii', 1, 1, 2) + counted(b'IS') + counted(b'N')
def library(is_value):
    model = struct.pack('<h24sh42s', 16, b'DX', 1, b'memo') + struct.pack('<2d', is_value, 1.5)
    return header + tables + struct.pack('<i', 1) + model
cases = {
    'whole': library(1e-14),
    'short': library(1e-14)[:-5],
    'header': header,
    'garbage': bytes((i * 7919 + 13) % 256 for i in range(3000)),
    'nan': library(float('nan')),
}
for name, data in cases.items():
    with open(name + '.bin', 'wb') as out:
        out.write(data)
EOF
printf 'T\nV1 1 0 1\nD1 1 0 DX\n.LIB x.lbr\n.TRAN 1N 10N\n.END\n' > lbr.ckt

# case | what the message must say after the file's name
while IFS='|' read -r case said; do
  for how in deck open; do
    cp "$case.bin" x.lbr
    rm -f ./*.INX
    if [ $how = deck ]; then
      timeout 120 ./tarnwick lbr.ckt /T > out.txt 2>&1
    else
      timeout 120 ./tarnwick x.lbr > out.txt 2>&1
    fi
    status=$?
    if [ "$case" = whole ]; then
      [ $status -eq 0 ] || fail "$case by $how: exit status $status: $(grep -a Error out.txt | head -2)"
      continue
    fi
    [ $status -eq 1 ] || fail "$case by $how: exit status $status, not 1"
    grep -aqF "'$home/x.lbr' $said" out.txt ||
      fail "$case by $how: the message does not name x.lbr and '$said': $(grep -a Error out.txt | head -2)"
    grep -aq "No space left on device" out.txt && fail "$case by $how: a damaged file was called a full disk"
    [ -e x_lbr.INX ] && fail "$case by $how: an index was written for the damaged library"
  done
done <<'EOF'
whole|
short|is damaged: it ends before the models it declares.
header|is damaged: it ends before the models it declares.
garbage|is not a model library
nan|is damaged: model 'DX' holds no number for IS.
EOF

echo "$failed failed"
[ "$failed" -eq 0 ]
