#!/bin/sh
# Batch jobs through the real program, off-screen: schematic circuits run in a
# batch as they run named on the command line (the same numeric output), and
# /SAVE writes each job's document back to its file (a new file renamed into
# place: a new inode), a text with its bytes, line ends and mode, through a
# link to the link's target, a circuit with the previous file kept as its
# backup; without /SAVE no file is written.
# Usage: batch_jobs.sh <tarnwick binary> <source folder>
set -u
bin=${1:?usage: batch_jobs.sh <tarnwick binary> <source folder>}
top=${2:?usage: batch_jobs.sh <tarnwick binary> <source folder>}
. "$top/tests/shell/program_folder.sh"

cp "$top/data/examples/rc-filter.cir" "$top/data/examples/spice/rc-filter.ckt" .
printf 'T\r\nV1 1 0 1\r\nR1 1 0 1K\r\n.TRAN 1N 10N\r\n.END\r\n' > crlf.ckt
chmod 0600 crlf.ckt
ln -s rc-filter.ckt link.ckt
mkdir keep alone
cp rc-filter.cir rc-filter.ckt crlf.ckt keep/

# The circuit named on the command line, then in a batch without /SAVE.
./tarnwick rc-filter.cir /A > out.txt 2>&1 || fail "command line: exit status $?"
mv data/rc-filter.ANO alone/
inodes=$(stat -c %i rc-filter.cir crlf.ckt rc-filter.ckt | tr '\n' ' ')
printf 'rc-filter.cir /A\ncrlf.ckt /T\n' > jobs.bat
./tarnwick @jobs.bat > out.txt 2>&1 || fail "batch: exit status $?"
grep -q '^rc-filter.cir      /A      3' jobs.DOC || fail "batch: no run of the circuit in the log"
cmp -s alone/rc-filter.ANO data/rc-filter.ANO || fail "batch: the circuit's numeric output differs from the command line's"
[ "$(stat -c %i rc-filter.cir crlf.ckt rc-filter.ckt | tr '\n' ' ')" = "$inodes" ] || fail "batch without /SAVE wrote a file"
[ -e rc-filter.cir_bak ] && fail "batch without /SAVE left a backup"

# The same jobs and a link with /SAVE.
printf 'rc-filter.cir /A\ncrlf.ckt /T\nlink.ckt\n' > jobs.bat
./tarnwick @jobs.bat /SAVE > out.txt 2>&1 || fail "/SAVE: exit status $?"
grep -q 'Not saved' jobs.DOC && fail "/SAVE: a job was not saved"
for f in crlf.ckt rc-filter.ckt; do
  cmp -s "$f" "keep/$f" || fail "/SAVE: $f changed"
done
cmp -s rc-filter.cir_bak keep/rc-filter.cir || fail "/SAVE: the circuit's backup is not the file it had"
test -L link.ckt || fail "/SAVE: the link was replaced"
[ "$(stat -c %a crlf.ckt)" = 600 ] || fail "/SAVE: crlf.ckt lost its mode"
set -- $inodes
for f in rc-filter.cir crlf.ckt rc-filter.ckt; do
  [ "$(stat -c %i "$f")" != "$1" ] || fail "/SAVE: $f was not written"
  shift
done
# The saved circuit reads back to the same run.
rm -f data/rc-filter.ANO
./tarnwick rc-filter.cir /A > out.txt 2>&1 || fail "saved circuit: exit status $?"
cmp -s alone/rc-filter.ANO data/rc-filter.ANO || fail "saved circuit: its numeric output differs"

[ "$failed" -eq 0 ] || exit 1
echo "batch jobs: all passed"
