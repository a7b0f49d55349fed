#!/bin/sh
# Run Options "Save" and "Retrieve" through the real program, off-screen: a
# run in Save mode writes its points into the circuit's save file, and a run
# in Retrieve mode replays them instead of simulating, giving the same
# numeric output rows (even after the circuit was changed: nothing is
# solved). A Retrieve without its file, or with a file of another circuit,
# says so and fails. In a batch the job line's /S and /R, or the command
# line's, choose the mode.
# Usage: save_retrieve.sh <tarnwick binary> <source folder>
set -u
bin=${1:?usage: save_retrieve.sh <tarnwick binary> <source folder>}
top=${2:?usage: save_retrieve.sh <tarnwick binary> <source folder>}
. "$top/tests/shell/program_folder.sh"

# The rows of a numeric output's waveform tables: lines of numbers only. (The
# device tables of the operating point may differ: a replay loads no device,
# so conditions such as a diode's OFF are not worked out.)
rows() {
  awk '{ sub(/\r$/, ""); for (i = 1; i <= NF; i++) if ($i !~ /^-?[0-9.]+([Ee][-+]?[0-9]+)?[a-zA-Z]?$/) next; if (NF >= 2) print }' "$1"
}

# A numeric output without its "Run Options" line; that line's value: the
# mode the run worked in.
body() {
  grep -v '^Run Options ' "$1"
}
run_option() {
  sed -n 's/\r$//; s/^Run Options  *//p' "$1"
}

# A circuit whose analyses all use `option`, with its curves in the numeric
# output; `value` is the resistor's.
circuit() {
  sed -e "s/^OPT=64\r\{0,1\}\$/&\nRunOption=$1/" -e 's/^Options=LINEARX,LINEARY/Options=OUTPUT,LINEARX,LINEARY/' \
    -e "s/^ONV=-38,-16,VALUE,1K/ONV=-38,-16,VALUE,$2/" "$top/data/examples/rc-filter.cir" > "$3"
}

circuit Save 1K save.cir
circuit Retrieve 1K ret.cir
circuit Retrieve 2K changed.cir
circuit Normal 1K normal.cir

for a in T A; do
  ./tarnwick save.cir /$a > out.txt 2>&1 || { fail "$a save: exit status $?"; cat out.txt; continue; }
  [ -s save.${a}SA ] || { fail "$a save: no save file save.${a}SA"; continue; }
  [ "$(rows data/save.${a}NO | wc -l)" -gt 10 ] || fail "$a save: the numeric output has no rows"
  ./tarnwick normal.cir /$a > out.txt 2>&1 || fail "$a normal: exit status $?"
  [ -e normal.${a}SA ] && fail "$a normal: a Normal run wrote a save file"
  rows data/save.${a}NO > want.txt
  cp save.${a}SA ret.${a}SA
  cp save.${a}SA changed.${a}SA
  for c in ret changed; do
    ./tarnwick $c.cir /$a > out.txt 2>&1 || { fail "$a $c: exit status $?"; cat out.txt; continue; }
    rows data/$c.${a}NO > got.txt
    cmp -s want.txt got.txt || { fail "$a $c: the retrieved rows differ from the saved run's"; diff want.txt got.txt | head; }
  done
  # No file, or a file of another circuit (here: its equation count
  # altered): the run says so, naming the file.
  rm ret.${a}SA
  ./tarnwick ret.cir /$a > nofile.txt 2>&1
  echo $? > nofile.rc
  [ $a = A ] && { [ "$(run_option data/ret.ANO)" = Save ] || fail "A retrieve without a file: the output's Run Options line reads '$(run_option data/ret.ANO)'"; }
  cp save.${a}SA ret.${a}SA
  printf '\007' | dd of=ret.${a}SA bs=1 seek=28 conv=notrunc 2> /dev/null
  ./tarnwick ret.cir /$a > obsolete.txt 2>&1
  echo $? > obsolete.rc
  grep -q "ret.${a}SA" nofile.txt || { fail "$a retrieve without a file: the file is not named"; cat nofile.txt; }
  grep -q 'Obsolete data file, please rerun the simulation.' obsolete.txt || { fail "$a obsolete: no 5360"; cat obsolete.txt; }
  if [ $a = T ]; then
    # A transient then fails,
    [ "$(cat nofile.rc)" = 0 ] && fail "T retrieve without a file succeeded"
    [ "$(cat obsolete.rc)" = 0 ] && fail "T retrieve of an obsolete file succeeded"
    # and so does one whose file ends before the end of its time range.
    head -c 2000 save.TSA > ret.TSA
    if ./tarnwick ret.cir /T > out.txt 2>&1; then fail "T retrieve of a cut file succeeded"; fi
    # Cut halfway, the run lists the rows it reached, those of the saved
    # run's first half, and says that they stop short.
    head -c $(($(wc -c < save.TSA) / 2)) save.TSA > ret.TSA
    ./tarnwick ret.cir /T > out.txt 2>&1
    rows data/ret.TNO > got.txt
    have=$(wc -l < got.txt)
    { [ "$have" -gt 2 ] && [ "$have" -lt "$(wc -l < want.txt)" ]; } ||
      fail "T retrieve of a half file: $have rows of $(wc -l < want.txt)"
    head -n "$have" want.txt | cmp -s - got.txt || fail "T retrieve of a half file: its rows are not the saved run's first"
    grep -q 'The run failed before its end; the rows above are all it produced.' data/ret.TNO ||
      fail "T retrieve of a half file: the output does not say it stops short"
  else
    # An AC run simulates instead and writes the file anew; its output's Run
    # Options line names the mode it ran in.
    [ "$(cat obsolete.rc)" = 0 ] || fail "A obsolete: the run did not simulate instead"
    [ "$(run_option data/ret.ANO)" = Save ] || fail "A obsolete: the output's Run Options line reads '$(run_option data/ret.ANO)'"
    cmp -s save.ASA ret.ASA || fail "A obsolete: the file was not written anew"
    rows data/ret.ANO > got.txt
    cmp -s want.txt got.txt || fail "A obsolete: the simulated rows differ from the saved run's"
  fi
done

# A batch: the job line's /S writes the save file, /R replays it; without
# either no file is written, and the command line's /S and /R stand for
# every line.
printf 'RC step\nV1 1 0 PULSE(0 1 0 1U 1U 5U 10U)\nR1 1 2 1K\nC1 2 0 1N\nD1 2 0 DM\n.MODEL DM D\n.TRAN 0.1U 20U\n.DC V1 0 2 0.1\n.PRINT TRAN V(2)\n.PRINT DC V(2) I(D1)\n.END\n' > deck.ckt
printf 'deck.ckt /T\n' > plain.bat
./tarnwick @plain.bat > out.txt 2>&1 || fail "batch: exit status $?"
[ -e deck.TSA ] && fail "batch: a Normal job wrote a save file"
mv data/deck.TNO normal.TNO
printf 'deck.ckt /T /S\n' > save.bat
./tarnwick @save.bat > out.txt 2>&1 || fail "batch /S: exit status $?"
[ -s deck.TSA ] || fail "batch /S: no save file"
body normal.TNO > want.txt
body data/deck.TNO > got.txt
cmp -s want.txt got.txt || fail "batch /S: the saved run's output differs from the Normal run's"
[ "$(run_option data/deck.TNO)" = Save ] || fail "batch /S: the output's Run Options line reads '$(run_option data/deck.TNO)'"
printf 'deck.ckt /T /R\n' > ret.bat
rm data/deck.TNO
./tarnwick @ret.bat > out.txt 2>&1 || { fail "batch /R: exit status $?"; cat ret.DOC; }
rows normal.TNO > want.txt
rows data/deck.TNO > got.txt
cmp -s want.txt got.txt || fail "batch /R: the replayed output differs from the run's"
grep -q '^deck.ckt           /T      2           0' ret.DOC || { fail "batch /R: the replay iterated"; cat ret.DOC; }
[ "$(run_option data/deck.TNO)" = Retrieve ] || fail "batch /R: the output's Run Options line reads '$(run_option data/deck.TNO)'"
rm deck.TSA data/deck.TNO
./tarnwick @plain.bat /S > out.txt 2>&1 || fail "batch @ /S: exit status $?"
[ -s deck.TSA ] || fail "batch @ /S: no save file"
./tarnwick @plain.bat /R > out.txt 2>&1 || fail "batch @ /R: exit status $?"
grep -q '^deck.ckt           /T      2           0' plain.DOC || { fail "batch @ /R: the replay iterated"; cat plain.DOC; }
rows data/deck.TNO > got.txt
cmp -s want.txt got.txt || fail "batch @ /R: the replayed output differs from the run's"
# A DC sweep the same way.
printf 'deck.ckt /D\n' > dc.bat
./tarnwick @dc.bat > out.txt 2>&1 || fail "DC batch: exit status $?"
mv data/deck.DNO normal.DNO
[ "$(rows normal.DNO | wc -l)" -gt 10 ] || fail "DC: the numeric output has no rows"
./tarnwick @dc.bat /S > out.txt 2>&1 || fail "DC batch /S: exit status $?"
[ -s deck.DSA ] || fail "DC batch /S: no save file"
body normal.DNO > want.txt
body data/deck.DNO > got.txt
cmp -s want.txt got.txt || fail "DC batch /S: the saved run's output differs from the Normal run's"
[ "$(run_option normal.DNO)" = Normal ] || fail "DC batch: the output's Run Options line reads '$(run_option normal.DNO)'"
[ "$(run_option data/deck.DNO)" = Save ] || fail "DC batch @ /S: the output's Run Options line reads '$(run_option data/deck.DNO)'"
rm data/deck.DNO
./tarnwick @dc.bat /R > out.txt 2>&1 || { fail "DC batch /R: exit status $?"; cat dc.DOC; }
grep -q '^deck.ckt           /D      2           0' dc.DOC || { fail "DC batch /R: the replay iterated"; cat dc.DOC; }
rows normal.DNO > want.txt
rows data/deck.DNO > got.txt
cmp -s want.txt got.txt || { fail "DC batch /R: the replayed output differs from the run's"; diff want.txt got.txt | head; }
[ "$(run_option data/deck.DNO)" = Retrieve ] || fail "DC batch @ /R: the output's Run Options line reads '$(run_option data/deck.DNO)'"
rm deck.DSA
if ./tarnwick @dc.bat /R > out.txt 2>&1; then fail "DC batch /R without a file succeeded"; fi
grep -q 'deck.DSA' dc.DOC || { fail "DC batch /R without a file: the log does not name it"; cat dc.DOC; }

# AC decks, saved with /S and replayed with /R: the whole output equals the
# Normal run's. A transistor's terminal currents, which the file does not
# hold, are worked out again from the replayed solution. A deck whose
# .PRINT NOISE and .PRINT AC lines run as two series (one with noise, one
# without) has one file for both: a series that finds the other's file says
# so and simulates, never showing the other series' values; noise rows alone
# replay from their file.
while read -r name obsolete rows; do
  printf "$rows" > $name.ckt
  printf '%s.ckt /A\n' $name > $name.bat
  ./tarnwick @$name.bat > out.txt 2>&1 || { fail "AC $name: exit status $?"; cat out.txt; continue; }
  body data/$name.ANO > want.txt
  for m in /S /R; do
    ./tarnwick @$name.bat $m > out.txt 2>&1 || { fail "AC $name $m: exit status $?"; cat $name.DOC; continue; }
    body data/$name.ANO > got.txt
    cmp -s want.txt got.txt || { fail "AC $name $m: the output differs from the Normal run's"; diff want.txt got.txt | head; }
  done
  [ -s $name.ASA ] || fail "AC $name: no save file"
  said=$(grep -c 'Obsolete data file, please rerun the simulation.' $name.DOC)
  [ "$said" = "$obsolete" ] || { fail "AC $name /R: 5360 said $said times, not $obsolete"; cat $name.DOC; }
done <<'DECKS'
bjt 0 BJT\nVCC 4 0 12\nV1 1 0 DC 0.7 AC 1\nR1 1 2 1K\nRC 4 3 2K\nQ1 3 2 0 QN\nC1 3 0 1N\nE1 5 0 3 0 2\nR5 5 0 1K\n.MODEL QN NPN(BF=100 CJC=1P CJE=2P)\n.AC DEC 5 1K 100MEG\n.PRINT AC IM(R1) IB(Q1) IC(Q1) IE(Q1) IM(E1) IM(C1) IM(VCC)\n.END\n
noiseonly 0 RC\nV1 1 0 AC 1\nR1 1 2 1K\nC1 2 0 1N\n.AC DEC 5 1K 1MEG\n.NOISE V(2) V1\n.PRINT NOISE ONOISE INOISE\n.END\n
noise 2 RC\nV1 1 0 AC 1\nR1 1 2 1K\nC1 2 0 1N\n.AC DEC 5 1K 1MEG\n.NOISE V(2) V1\n.PRINT AC VM(2) IM(R1)\n.PRINT NOISE ONOISE INOISE\n.END\n
DECKS

# A replay without its file fails the batch, the log naming the file.
rm deck.TSA
if ./tarnwick @ret.bat > out.txt 2>&1; then fail "batch /R without a file succeeded"; fi
grep -q 'deck.TSA' ret.DOC || { fail "batch /R without a file: the log does not name it"; cat ret.DOC; }

[ "$failed" -eq 0 ] || exit 1
echo "save and retrieve: all passed"
