#!/bin/sh
# Files that are no regular files, reached through the real program: a save
# through a link never replaces what the link points to unless it is a
# regular file, and an input that is a FIFO, device or folder is refused with
# a message naming it, never read without end, never waited on, and gets no
# files written beside it. The FIFOs, devices and links are all made in the
# scratch folder: the devices are nodes of the null and zero devices made there
# (as root; without the right to make them, FIFOs stand in), so a program that
# failed the test could replace only a node of its own scratch folder, never a
# device of the machine. Saves are tried on FIFOs only.
# Usage: hostile_files.sh <tarnwick binary> <source folder>
set -u
bin=${1:?usage: hostile_files.sh <tarnwick binary> <source folder>}
top=${2:?usage: hostile_files.sh <tarnwick binary> <source folder>}
. "$top/tests/shell/program_folder.sh"

# A run that must end by itself: a FIFO that is opened for reading blocks.
bounded() { # seconds command...
  limit=$1
  shift
  timeout -k 5 "$limit" "$@"
}

printf 'T\nV1 1 0 1\nR1 1 0 1K\n.TRAN 1N 10N\n.END\n' > ok.ckt
bounded 120 ./tarnwick ok.ckt /T > first.txt 2>&1 || fail "a plain run failed: $(head -3 first.txt)"
[ -f tarn.dat ] || fail "a plain run wrote no tarn.dat"

# tarn.dat as a link to a FIFO: read and saved without waiting, the FIFO stays
# a FIFO, the message names the file.
mkdir scratch
mkfifo scratch/fifo
mv tarn.dat keep.dat
ln -s scratch/fifo tarn.dat
for program in tarnwick tarnwick-gui; do
  bounded 120 ./$program ok.ckt /T > fifo.$program.txt 2>&1
  status=$?
  [ $status -eq 124 ] && fail "$program waited on tarn.dat linked to a FIFO"
  [ -p scratch/fifo ] || fail "$program replaced the FIFO tarn.dat links to"
  [ -L tarn.dat ] || fail "$program replaced the link tarn.dat"
  grep -q "tarn.dat' is not a regular file" fifo.$program.txt ||
    fail "$program did not name tarn.dat as no regular file: $(head -3 fifo.$program.txt)"
  rm -f scratch/fifo && mkfifo scratch/fifo
done
ls scratch | grep -q '~tw' && fail "a temporary file was left beside the FIFO"

rm -f tarn.dat && mv keep.dat tarn.dat

# Device nodes of the scratch folder's own (null and zero); FIFOs where this
# user may not make them.
mknod scratch/null c 1 3 2>/dev/null || mkfifo scratch/null
mknod scratch/zero c 1 5 2>/dev/null || mkfifo scratch/zero
device_kind() { [ -c "$1" ] && echo c || echo p; }
null_kind=$(device_kind scratch/null)
zero_kind=$(device_kind scratch/zero)

# A batch file that is a FIFO or a device (through a link) is refused with its
# name and exit status 1, and no log is written beside it.
ln -s null scratch/null.bat
ln -s fifo scratch/pipe.bat
for batch in scratch/null.bat scratch/pipe.bat scratch; do
  bounded 120 ./tarnwick "@$home/$batch" > batch.txt 2>&1
  status=$?
  [ $status -eq 1 ] || fail "@$batch: exit status $status, not 1"
  grep -q "$batch'" batch.txt || fail "@$batch: the message does not name it: $(head -3 batch.txt)"
done
ls scratch | grep -qi '\.doc$' && fail "a log was written beside a refused batch file: $(ls scratch)"
[ "$(device_kind scratch/null)" = "$null_kind" ] || fail "the null device node was replaced"

# Every reader of a file the user names, with a FIFO and a device in the
# file's place: a Touchstone file of an N-port part, a circuit named on the
# command line, a binary library named by .LIB, a [Component Files] entry of
# tarn.dat. Each is refused, naming the file, and never waited on.
cp "$top/tests/data/nport/rc-two-port.cir" .
printf 'T\nV1 1 0 1\nD1 1 0 DX\n.LIB x.lbr\n.TRAN 1N 10N\n.END\n' > lbr.ckt
cp tarn.dat start.dat
for target in scratch/fifo scratch/zero; do
  ln -sf "$target" rc.s2p
  ln -sf "$target" c.cir
  ln -sf "$target" x.lbr
  ln -sf "$target" extra.cmp
  for run in "rc.s2p rc-two-port.cir /A" "c.cir c.cir /T" "x.lbr lbr.ckt /T" "extra.cmp ok.ckt /T"; do
    set -- $run
    named=$1
    shift
    cp start.dat tarn.dat
    [ "$named" = extra.cmp ] && printf '[Component Files]\r\nFile1=%s/extra.cmp\r\n' "$home" >> tarn.dat
    bounded 120 ./tarnwick "$@" > reader.txt 2>&1
    status=$?
    [ $status -eq 124 ] && fail "$named linked to $target: the run waited"
    [ $status -gt 1 ] && fail "$named linked to $target: exit status $status"
    [ $status -eq 1 ] || fail "$named linked to $target: exit status $status, not 1"
    grep -aq "$named' is not a regular file" reader.txt ||
      fail "$named linked to $target: not refused by name: $(grep -a Error reader.txt | head -2)"
  done
done
cp start.dat tarn.dat
[ "$(device_kind scratch/zero)" = "$zero_kind" ] || fail "the zero device node was replaced"
[ -p scratch/fifo ] || fail "the FIFO was replaced"

echo "$failed failed"
[ "$failed" -eq 0 ]
