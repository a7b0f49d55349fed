#!/bin/sh
# IBIS files named in a batch through the real program, off-screen: the clean
# test file is translated into its golden-waveform library beside it (400
# samples per coefficient whatever the setting), the job is logged and the
# batch ends with status 0; the library then runs as a SPICE text. A missing
# file, or a library that cannot be written, fails its job with its message
# and the batch ends with status 1.
# Usage: batch_ibis.sh <tarnwick binary> <source folder>
set -u
bin=${1:?usage: batch_ibis.sh <tarnwick binary> <source folder>}
top=${2:?usage: batch_ibis.sh <tarnwick binary> <source folder>}
. "$top/tests/shell/program_folder.sh"

cp "$top/tests/data/ibis/clean.ibs" "$top/tests/data/ibis/so3.pkg" .
printf 'clean.ibs\n' > jobs.bat
./tarnwick @jobs.bat > out.txt 2>&1 || fail "translation: exit status $?"
[ -f clean.lib ] || fail "translation: no clean.lib"
grep -q '^clean.ibs *translated' jobs.DOC || fail "translation: the job is not in the log"
grep -q '^\* Output Buffer Models:' clean.lib || fail "translation: no output buffers listed"
# Golden mode, 400 points: a 5 ns coefficient range sampled every 10 ps.
grep -q '^\.SUBCKT DRV33_TYPVCC_LOWVFIX IN EN OUT VCC VEE' clean.lib || fail "translation: not the golden form"
samples=$(awk '/^\.SUBCKT DRV33_TYPVCC_VKUR /{on=1} on&&/^\.ENDS/{exit} on&&/^\+/' clean.lib | grep -o '(' | wc -l)
[ "$samples" -eq 501 ] || fail "translation: $samples coefficient samples, not 501"
ls library/*.TMP ./*.TMP 2>/dev/null | grep -q . && fail "translation: left a test circuit behind"
cp clean.lib library-run.ckt
./tarnwick library-run.ckt /T > out.txt 2>&1 || fail "library run: exit status $?"
grep -q 'Analysis run: *1 run, 6 curves' out.txt || fail "library run: $(grep 'Analysis run' out.txt)"

printf 'missing.ibs\n' > missing.bat
./tarnwick @missing.bat > out.txt 2>&1 && fail "missing file: exit status 0"
grep -q 'unable to open file .*missing.ibs\.' missing.DOC || fail "missing file: no message in the log"

# A library that cannot be written (a folder stands in its place): the job
# fails naming the path, and nothing is written.
mkdir -p blocked/clean.lib
cp clean.ibs so3.pkg blocked/
printf 'blocked/clean.ibs\n' > blocked.bat
./tarnwick @blocked.bat > out.txt 2>&1 && fail "unwritable library: exit status 0"
grep -q 'Error in writing file .*blocked/clean.lib: ' blocked.DOC || fail "unwritable library: no message in the log"
[ "$(ls blocked/clean.lib | wc -l)" -eq 0 ] || fail "unwritable library: something was written"

# Translations that would yield less than the file declares: the job fails
# naming what is missing, the batch ends with status 1 and the library an
# earlier run wrote stays as it was.
mkdir partial
cp so3.pkg partial/
# No [Component]: everything from the first one to the first [Model].
awk '/^\[Component\]/{skip=1} /^\[Model\]/{skip=0} !skip' clean.ibs > partial/nocomponent.ibs
# A [Model] renamed: the pins name a model the file no longer defines.
sed 's/^\[Model\]         drv33$/[Model]         drv34/' clean.ibs > partial/renamed.ibs
# Cut inside the first [Model]: its tables end early, the later models are gone.
head -60 clean.ibs > partial/truncated.ibs
for case in nocomponent renamed truncated; do
  echo '* an earlier library' > partial/$case.lib
  printf 'partial/%s.ibs\n' $case > partial.bat
  ./tarnwick @partial.bat > out.txt 2>&1
  status=$?
  [ $status -eq 1 ] || fail "$case: exit status $status, not 1"
  grep -q "$case.ibs *translated$" partial.DOC && fail "$case: logged as translated"
  [ "$(cat partial/$case.lib)" = '* an earlier library' ] || fail "$case: the earlier library was replaced"
done
printf 'partial/renamed.ibs\n' > partial.bat
./tarnwick @partial.bat > out.txt 2>&1
grep -q 'renamed.ibs: no \[Model\] drv33 as its pins name' partial.DOC || fail "renamed: the missing model is not named"

[ "$failed" -eq 0 ] || exit 1
echo "batch IBIS jobs: all passed"
