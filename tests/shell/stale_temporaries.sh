#!/bin/sh
# Temporary files of saves and runs that were killed ("<name>.~tw<pid>-<n>"):
# a start removes those in the program's own folders whose process is gone,
# a save removes those in the saved file's folder, and a live process's files
# (or a user's folder nothing was written to) are left alone.
# Usage: stale_temporaries.sh <tarnwick binary> <source folder>
set -u
bin=${1:?usage: stale_temporaries.sh <tarnwick binary> <source folder>}
top=${2:?usage: stale_temporaries.sh <tarnwick binary> <source folder>}
. "$top/tests/shell/program_folder.sh"

gone=$(sh -c 'echo $$')
live=$$
mkdir work save
cp "$top/data/examples/spice/"* work/
printf 'Plain\nV1 1 0 1\nR1 1 2 1K\nC1 2 0 1N\n.TRAN 10N 1U\n.END\n' > save/plain.ckt
for f in rc.TNO.~tw$gone-1 data/rc.TNO.~tw$gone-2 library/x.lib.~tw$gone-3 save/plain.ckt.~tw$gone-4 \
         data/rc.TNO.~tw$live-5 data/rc.TNO.~tw$gone; do
  echo partial > "$f"
done

./tarnwick work/rc-filter.ckt /T > out.txt 2>&1 || fail "run: exit status $?"
for f in rc.TNO.~tw$gone-1 data/rc.TNO.~tw$gone-2 library/x.lib.~tw$gone-3; do
  [ -e "$f" ] && fail "start: $f of a process that is gone stayed"
done
[ -e data/rc.TNO.~tw$live-5 ] || fail "start: a live process's temporary file was removed"
[ -e data/rc.TNO.~tw$gone ] || fail "start: a name without the writer's count was removed"
[ -e save/plain.ckt.~tw$gone-4 ] || fail "start: a folder nothing was written to was swept"

printf 'save/plain.ckt /T\n' > save.bat
./tarnwick @save.bat /SAVE > out.txt 2>&1 || fail "save: exit status $?"
[ -e save/plain.ckt.~tw$gone-4 ] && fail "save: the saved file's folder kept a stale temporary file"
[ -e data/rc.TNO.~tw$live-5 ] || fail "save: a live process's temporary file was removed"

[ "$failed" -eq 0 ] || { cat out.txt; exit 1; }
echo "stale temporary files: all passed"
