#!/bin/sh
# The two programs give the same run: unwatched batches of the shipped SPICE
# examples, a few benchmark decks and a batch of failing jobs run through the
# window program (tarnwick-gui, off-screen) and through tarnwick, which runs
# them itself without the window layer, from the same tarn.dat. The numeric
# output, the batch log (its date line and run times aside), the standard
# error stream and tarn.dat must match byte for byte; once more under a
# locale that writes numbers with a comma, where localedef can build one.
# Usage: both_programs.sh <tarnwick binary> <source folder>
set -u
bin=${1:?usage: both_programs.sh <tarnwick binary> <source folder>}
top=${2:?usage: both_programs.sh <tarnwick binary> <source folder>}
. "$top/tests/shell/program_folder.sh"

cp "$top"/data/examples/spice/* .
python3 "$top/bench/decks/make_decks.py" decks bridge bjtac ladder500 > /dev/null
printf 'T\nV1 1 2 1\nR1 1 2 1K\n.END\n' > floating.ckt
printf 'T\nV1 1 0 1\000junk\nR1 1 0 1K\n.END\n' > nul.ckt
printf 'T\nV1 1 0 SIN(0 1 1K)\nR1 1 0 1K\n.TRAN 1U 1M\n.PRINT TRAN V(1)\n.END\n' > sine.ckt
printf 'sine.ckt /T\nGOTO end\nrc-filter.ckt /A\nLABEL end\n' > short.bat
{
  for f in *.ckt; do
    case $f in floating.ckt | nul.ckt) ;; *) printf '%s /T /A /D\n' "$f" ;; esac
  done
} > examples.bat
printf 'decks/bridge.ckt /T\ndecks/bjtac.ckt /A\ndecks/ladder500.ckt /T\n' > bench.bat
printf 'floating.ckt /T\nnul.ckt /T\nsine.ckt /T /X\nrc-filter.ckt\n' > errors.bat

# A first start measures fonts and colours with the toolkit: it is the window
# program's, whichever is started.
./tarnwick sine.ckt /T > /dev/null 2>&1 || fail "first start: exit status $?"
cp tarn.dat start.dat

# Masks what differs from run to run: the log's date line and run times, with
# the blanks that right-align them (a job of ten seconds or more is a column
# wider), and the totals, which read "N min M sec" once a batch takes a minute
# (a loaded machine under the sanitizers).
masked() {
  sed -e '1s/ [0-9/.]* [0-9:]*$//' -e 's/ *[0-9][0-9.,]*$/ #/' \
    -e 's/^\(Total [a-z]* time\) .*/\1 #/' "$1"
}

# Runs the batch through both programs and compares what they wrote; with a
# third argument, the batch saves its jobs (/SAVE) and the decks of keep/
# are put back before each run and compared after it.
compare() {
  batch=$1
  label=$2
  for program in tarnwick-gui tarnwick; do
    rm -rf data out.$program && mkdir data out.$program
    cp start.dat tarn.dat
    if [ $# -gt 2 ]; then
      cp -p keep/* .
      ./$program @$batch.bat /SAVE > out.$program/stdout 2> out.$program/stderr
      echo $? > out.$program/status
      for f in keep/*; do cp "$(basename "$f")" out.$program/; done
    else
      ./$program @$batch.bat > out.$program/stdout 2> out.$program/stderr
      echo $? > out.$program/status
    fi
    cp tarn.dat data/* out.$program/ 2> /dev/null
    masked $batch.DOC > out.$program/log
  done
  grep -q '^Main window' out.tarnwick/stdout && fail "$label: tarnwick handed the batch to the window program"
  for f in out.tarnwick-gui/*; do
    name=$(basename "$f")
    test "$name" = stdout && continue
    cmp -s "$f" "out.tarnwick/$name" || fail "$label: $name differs: $(diff "$f" "out.tarnwick/$name" | head -5)"
  done
  for f in out.tarnwick/*; do
    test -e "out.tarnwick-gui/$(basename "$f")" || fail "$label: only tarnwick wrote $(basename "$f")"
  done
}

compare examples "shipped examples"
compare bench "benchmark decks"
compare errors "failing jobs"
compare short "GOTO and LABEL"
test "$(cat out.tarnwick/status)" = 0 || fail "GOTO and LABEL: exit status $(cat out.tarnwick/status)"
# Runs whose numeric output cannot be written (the data folder is gone) are
# logged, the next job runs, and the batch ends with status 1 in both programs.
printf 'sine.ckt /T\nrc-filter.ckt /T\n' > unwritable.bat
for program in tarnwick-gui tarnwick; do
  cp start.dat tarn.dat
  rm -rf data
  ./$program @unwritable.bat > /dev/null 2>&1
  status=$?
  test $status = 1 || fail "unwritable output, $program: exit status $status"
  grep -q 'Error in writing file .*sine.TNO' unwritable.DOC || fail "unwritable output, $program: no message in the log"
  test "$(grep -c -E '^(sine|rc-filter).ckt +/T' unwritable.DOC)" = 2 || fail "unwritable output, $program: a run's row is missing"
done
mkdir data

# A text job saved goes back with the bytes it read (its pages keep their text
# where no editor window holds it): CR LF line ends, and no final line end.
mkdir keep
printf 'T\r\nV1 1 0 1\r\nR1 1 0 1K\r\n.TRAN 1U 10U\r\n.END' > keep/crlf.ckt
printf 'crlf.ckt /T\n' > save.bat
compare save "saved text job" keep
cmp crlf.ckt keep/crlf.ckt || fail "saved text job: the deck's bytes changed"

if command -v localedef > /dev/null && mkdir "$home/locale" && localedef -i de_DE -f UTF-8 "$home/locale/de_DE.UTF-8" > /dev/null 2>&1; then
  export LOCPATH="$home/locale" LC_ALL=de_DE.UTF-8
  compare short "comma locale"
  head -1 short.DOC | grep -q '[0-9][0-9]\.[0-9][0-9]\.[0-9][0-9]' || fail "comma locale: the log's date is not the locale's"
  # Numbers keep their point: the run times of the log are read back by scripts.
  grep -q '[0-9],[0-9][0-9][0-9]$' short.DOC && fail "comma locale: a run time written with a comma"
  unset LOCPATH LC_ALL
else
  echo "localedef cannot build a comma locale here: the locale case is skipped"
fi

test $failed -eq 0
