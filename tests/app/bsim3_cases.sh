#!/bin/sh
# BSIM3 instances of one model in a stepped width and a temperature list,
# through the real program off-screen in a batch: equal instances share the
# values their set-up finds for a size and temperature, so each case must
# print, to the byte, what a run of that case alone prints. MP1 is stepped
# from MP2's width to another; a case that gave one instance another's size or
# temperature would show in the device table and the waveforms.
# Usage: bsim3_cases.sh <tarnwick binary> <source folder>
set -u
bin=${1:?usage: bsim3_cases.sh <tarnwick binary> <source folder>}
top=${2:?usage: bsim3_cases.sh <tarnwick binary> <source folder>}
. "$top/tests/shell/program_folder.sh"
. "$top/tests/app/case_output.sh"

# deck <file> <parameter and temperature lines>
deck() {
  cat > "$1" <<DECK
BSIM3 inverters of two sizes
VDD VDD 0 DC 1.8
VIN 1 0 PULSE 0 1.8 0.2N 0.1N 0.1N 1N 2N
MP1 2 1 VDD VDD PB W={WA} L=0.18U AD=0.5P AS=0.5P
MN1 2 1 0 0 NB W=0.5U L=0.18U AD=0.25P AS=0.25P
MP2 3 2 VDD VDD PB W=1U L=0.18U AD=0.5P AS=0.5P
MN2 3 2 0 0 NB W=0.5U L=0.18U AD=0.25P AS=0.25P
C3 3 0 5F
.MODEL NB NMOS (LEVEL=8 VERSION=3.3 TOX=4E-9)
.MODEL PB PMOS (LEVEL=8 VERSION=3.3 TOX=4E-9)
$2
.TRAN 0.05N 2N 0 0.05N
.PRINT TRAN V(2) V(3)
.END
DECK
}

deck both.ckt ".PARAM WA=1U
.STEP PARAM WA LIST 1U 3U
.TEMP 0 100"
run both.ckt
# The temperature list is the outer loop: 0 (1U, 3U), then 100 (1U, 3U).
n=0
for temperature in 0 100; do
  for width in 1U 3U; do
    n=$((n + 1))
    deck alone.ckt ".PARAM WA=$width
.TEMP $temperature"
    run alone.ckt
    case_body data/both.TNO "$n" > case.txt
    case_body data/alone.TNO 1 > alone.txt
    [ "$(grep -c 'V(2)' alone.txt)" -ge 1 ] || fail "$temperature $width: no rows printed alone"
    cmp -s case.txt alone.txt || { fail "$temperature degrees, WA=$width: the case differs from its run alone"; diff case.txt alone.txt | head -20; }
  done
done

[ "$failed" -eq 0 ] || { cat log.txt; exit 1; }
echo "bsim3 cases: all passed"
