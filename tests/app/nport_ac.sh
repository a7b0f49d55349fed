#!/bin/sh
# A measured two-port in a schematic, through the real program off-screen: the
# series 100 ohm, shunt 10 nF network as a Touchstone file (S, 41 points from
# 1 kHz to 10 MHz) placed as an N-Port part X1 behind V1 with port 2 open
# gives the RC low-pass 1/(1 + j 2 pi f R C) in AC; a file without a table
# stops the compile with the reader's message naming the part.
# Usage: nport_ac.sh <tarnwick binary> <source folder>
set -u
bin=${1:?usage: nport_ac.sh <tarnwick binary> <source folder>}
top=${2:?usage: nport_ac.sh <tarnwick binary> <source folder>}
. "$top/tests/shell/program_folder.sh"

cp "$top/tests/data/nport/rc-two-port.cir" "$top/tests/data/nport/rc.s2p" .
./tarnwick rc-two-port.cir /A > out.txt 2>&1 || fail "AC run: exit status $? ($(head -c 300 out.txt))"
# The closed form: dB and degrees at 100 kHz, 1 MHz and 10 MHz.
for row in "0.100MEG -1.4451 -32.142" "1.000MEG -16.0722 -80.957" "10.000MEG -35.9647 -89.088"; do
  set -- $row
  line=$(grep -E "^ +$1 " data/rc-two-port.ANO)
  [ -n "$line" ] || { fail "no row at $1 in the numeric output"; continue; }
  echo "$line" | awk -v db="$2" -v deg="$3" '{ d = $2 - db; p = $3 - deg;
    exit !(d < 0.01 && d > -0.01 && p < 0.05 && p > -0.05) }' ||
    fail "at $1: read \"$line\", expected $2 dB and $3 degrees"
done

# A file without a table: the run fails, naming the file and the part.
printf '! no table\n# Hz S RI R 50\n' > rc.s2p
./tarnwick rc-two-port.cir /A > out.txt 2>&1 && fail "a file without a table compiled"
grep -q "Can't find the table in the file .*rc.s2p" out.txt || fail "no reader's message: $(head -c 300 out.txt)"
grep -q "X1" out.txt || fail "the message does not name the part: $(head -c 300 out.txt)"

[ "$failed" -eq 0 ] || exit 1
echo "N-port AC run: all checks passed"
