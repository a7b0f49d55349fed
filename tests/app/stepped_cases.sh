#!/bin/sh
# Stepped series of small circuits with charges (diode, capacitor, bipolar
# and level-1 MOS transistors), through the real program off-screen in a
# batch: the cases of a series are made one after another on the same
# engines, so each case must print, to the byte, what a run of that case
# alone prints, its operating point's device tables (power terms and pin
# currents) included. The source is high at the end of each case and lower at
# the next one's operating point, so whatever a case carried over from the
# last point of the case before would show.
# Usage: stepped_cases.sh <tarnwick binary> <source folder>
set -u
bin=${1:?usage: stepped_cases.sh <tarnwick binary> <source folder>}
top=${2:?usage: stepped_cases.sh <tarnwick binary> <source folder>}
. "$top/tests/shell/program_folder.sh"
. "$top/tests/app/case_output.sh"

# deck <file> <kind> <parameter lines>: the circuit of one device kind,
# stepped by its series resistance RA.
deck() {
  case $2 in
  diode) parts="D1 2 0 DM
C1 2 0 1N
.MODEL DM D (CJO=10P TT=10N)" ;;
  bipolar) parts="Q1 3 2 0 QN
R3 1 3 2K
.MODEL QN NPN (CJE=5P CJC=5P TF=1N)" ;;
  mos) parts="M1 3 2 0 0 NM W=10U L=1U
R3 1 3 10K
.MODEL NM NMOS (LEVEL=1 CGSO=1N CGDO=1N CBD=5P CBS=5P)" ;;
  esac
  cat > "$1" <<DECK
Stepped $2
V1 1 0 PULSE 2 5 1U 0.1U 0.1U 50U 100U
R1 1 2 {RA}
R2 2 0 10K
$parts
$3
.TRAN 0.1U 3U 0 0.1U
.PRINT TRAN V(2)
.END
DECK
}


values="1K 1.1K 1.2K 1.3K 1.4K 1.5K"
for kind in diode bipolar mos; do
  deck series.ckt $kind ".PARAM RA=1K
.STEP PARAM RA LIST $values"
  run series.ckt
  n=0
  for value in $values; do
    n=$((n + 1))
    deck alone.ckt $kind ".PARAM RA=$value"
    run alone.ckt
    case_body data/series.TNO "$n" > case.txt
    case_body data/alone.TNO 1 > alone.txt
    grep -q '^Pin Currents:' alone.txt || fail "$kind $value: no device table alone"
    cmp -s case.txt alone.txt || { fail "$kind, RA=$value: the case differs from its run alone"; diff case.txt alone.txt | head -10; }
  done
done

[ "$failed" -eq 0 ] || { cat log.txt; exit 1; }
echo "stepped cases: all passed"
