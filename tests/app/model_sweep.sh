#!/bin/sh
# A DC sweep of a model parameter, `.DC NMOS NB(TOX) 3N 5N 1N`, through the
# real program off-screen in a batch, for a level-1 and a BSIM3 card: the
# keyword NMOS names the model whatever its level, and each point prints the
# drain current a run with that TOX on the card prints (the first point to the
# byte; later points start from the earlier ones, so within the tolerance).
# Usage: model_sweep.sh <tarnwick binary> <source folder>
set -u
bin=${1:?usage: model_sweep.sh <tarnwick binary> <source folder>}
top=${2:?usage: model_sweep.sh <tarnwick binary> <source folder>}
. "$top/tests/shell/program_folder.sh"

# deck <file> <card> <tox> <dc line>
deck() {
  cat > "$1" <<DECK
model sweep
VD D 0 1.8
VG G 0 1.8
M1 D G 0 0 NB W=1U L=0.5U
.OPTIONS NUMDGT=10
.MODEL NB NMOS ($2 TOX=$3)
$4
.PRINT DC I(VD)
.END
DECK
}

# currents <numeric output>: the I(VD) column of its table, one value a line
currents() {
  awk '/DCINPUT1/ { table = 1; getline; next } table && NF == 2 { print $2 } table && NF == 0 && seen { exit } NF == 2 { seen = 1 }' "$1"
}

# run <deck>: a DC run of it, its numeric output in data/
run() {
  printf '%s /D\n' "$1" > jobs.bat
  ./tarnwick @jobs.bat > log.txt 2>&1 || { fail "$1: exit status $?"; cat jobs.DOC 2>/dev/null; }
}

for card in "LEVEL=1 VTO=0.5" "LEVEL=8 VERSION=3.3"; do
  deck sweep.ckt "$card" 4N ".DC NMOS NB(TOX) 3N 5N 1N"
  run sweep.ckt
  currents data/sweep.DNO > swept.txt
  [ "$(wc -l < swept.txt)" -eq 3 ] || { fail "$card: the sweep printed $(wc -l < swept.txt) points, not 3"; continue; }
  n=0
  for tox in 3N 4N 5N; do
    n=$((n + 1))
    deck alone.ckt "$card" "$tox" ".DC VD 1.8 1.8 1"
    run alone.ckt
    alone=$(currents data/alone.DNO | head -1)
    swept=$(sed -n "${n}p" swept.txt)
    # The first point starts as the run alone does: the same to the digits
    # printed; later points within the relative tolerance.
    tolerance=1e-3
    [ "$n" -eq 1 ] && tolerance=1e-9
    awk -v a="$alone" -v b="$swept" -v tol="$tolerance" \
      'BEGIN { x = a + 0; y = b + 0; d = (x - y) / x; exit !(x != 0 && d < tol && -d < tol) }' ||
      fail "$card, TOX=$tox: swept $swept, alone $alone"
  done
  # A thicker oxide carries less current: the points are the sweep's own.
  sort -u swept.txt | wc -l | grep -qx 3 || fail "$card: the swept points are not three different currents"
done

[ "$failed" -eq 0 ] || { cat log.txt; exit 1; }
echo "model sweep: all passed"
