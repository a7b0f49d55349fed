#!/bin/sh
# Damaged shape, component and package libraries read at start-up, through the
# real program: each is refused with a message naming the file and what is
# wrong with it, and the run ends with status 1 (the run goes on without it,
# but it was not given what it was told to use). A [Component Files] entry of
# tarn.dat that is no regular file counts the same. Both programs.
# Usage: damaged_part_libraries.sh <tarnwick binary> <source folder>
set -u
bin=${1:?usage: damaged_part_libraries.sh <tarnwick binary> <source folder>}
top=${2:?usage: damaged_part_libraries.sh <tarnwick binary> <source folder>}
. "$top/tests/shell/program_folder.sh"

# Random bytes under each library's name; the shipped component and shape
# libraries with their count of definitions made negative (as 0xFFFFFFFF).
python3 - "$top/data/library" <<'EOF'
import random, struct, sys
src = sys.argv[1]
rnd = random.Random(7)
noise = bytes(rnd.randrange(256) for _ in range(4000))
for name in ('random.shp', 'random.cmp', 'random.pkg'):
    open(name, 'wb').write(noise)
cmp = open(src + '/Demo.cmp', 'rb').read()
def group(p):  # counted name, id, child count, the children
    p += 2 + struct.unpack_from('<h', cmp, p)[0] + 2
    children = struct.unpack_from('<h', cmp, p)[0]
    p += 2
    for _ in range(children):
        p = group(p)
    return p
at = group(24)
open('ffcount.cmp', 'wb').write(cmp[:at] + b'\xff' * 4 + cmp[at + 4:])
shp = open(src + '/Standard.shp', 'rb').read()
open('ffcount.shp', 'wb').write(shp[:24] + b'\xff' * 4 + shp[28:])
EOF
printf 'T\nV1 1 0 1\nR1 1 0 1K\n.TRAN 1N 10N\n.END\n' > ok.ckt
mkdir keep && cp library/Demo.cmp library/Standard.shp library/Demo.pkg keep/
mkfifo pipe.cmp

run() { # program file-in-place-of library-file ; leaves out.txt and $status
  cp keep/* library/
  rm -f tarn.dat
  if [ "$2" = pipe.cmp ]; then
    printf '[Component Files]\r\nFile1=%s/pipe.cmp\r\n' "$home" > tarn.dat
  elif [ -n "$2" ]; then
    cp "$2" "library/$3"
  fi
  timeout -k 5 120 "./$1" ok.ckt /T > out.txt 2>&1
  status=$?
}

for program in tarnwick tarnwick-gui; do
  run $program "" ""
  [ $status -eq 0 ] || fail "$program with whole libraries: exit status $status: $(grep -a Error out.txt | head -2)"
  # bad file | library it replaces | what the message says after the file's name
  while IFS='|' read -r bad library said; do
    run $program "$bad" "$library"
    named="$home/library/$library"
    [ "$bad" = pipe.cmp ] && named="$home/pipe.cmp"
    [ $status -eq 1 ] || fail "$program, $bad as $library: exit status $status, not 1"
    grep -aqF "$named$said" out.txt ||
      fail "$program, $bad as $library: the message does not name the file and '$said': $(grep -a Error out.txt | head -2)"
  done <<'EOF'
random.shp|Standard.shp| is not a shape library: it does not begin as one.
ffcount.shp|Standard.shp| is damaged: it counts -1 shapes.
random.cmp|Demo.cmp| is not a component library: it does not begin as one.
ffcount.cmp|Demo.cmp| is damaged: it counts -1 components.
random.pkg|Demo.pkg|' is not a text file
pipe.cmp||' is not a regular file
EOF
done

echo "$failed failed"
[ "$failed" -eq 0 ]
