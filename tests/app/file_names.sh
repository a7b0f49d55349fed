#!/bin/sh
# Statements that name files find them as the user wrote the names, through the
# real program: .LIB, .INC and .PATH on a schematic (grid text on the drawing,
# lines of its text page) and in a SPICE text. Each case has its own folder in
# which the file named in lower or mixed case sits beside a file of the same
# name in capitals that must not be read (it lacks what the circuit needs), so
# a run that looks the name up in capitals fails. Circuits written in capitals
# for files whose names are in lower case still find them.
# Usage: file_names.sh <tarnwick binary> <source folder>
set -u
bin=${1:?usage: file_names.sh <tarnwick binary> <source folder>}
top=${2:?usage: file_names.sh <tarnwick binary> <source folder>}
. "$top/tests/shell/program_folder.sh"

# The shipped RC filter with its text page replaced by `page` (\n between
# lines) and, when given, one more grid text on the drawing. Its source's
# model SIN1 is not in the circuit: a library must give it.
schematic() { # file page [grid text]
  awk -v page="$2" -v grid="${3:-}" '
    { sub(/\r$/, "") }
    /^Len=/ { print "Len=" length(page); print page; getline; next }
    /^\[Schematic\]$/ && grid != "" { print "[Grid Text]"; print "Text=\"" grid "\""; print "Grid=60,60"; print "CBorder=NONE"; print "" }
    { print }' "$top/data/examples/rc-filter.cir" > "$1"
}
good='.MODEL SIN1 SIN (F=1K A=1)'
decoy='.MODEL OTHER SIN (F=1K A=1)'
deck_head='T\nV1 1 0 SIN(0 1 1K)\nR1 1 0 1K\nD1 1 0 DMOD\n'
deck_tail='.TRAN 10U 1M\n.END\n'

# case name, circuit file; the run must succeed.
check() {
  (cd "$1" && "$home/tarnwick" "$2" /T > out.txt 2>&1) || fail "$1: $2 did not run: $(grep -a Error "$1/out.txt" | head -1)"
}

# On the schematic: a grid text and a text page line naming the library.
mkdir grid page pathgrid pathpage upper deckinc decklib deckpath
for c in grid page; do
  echo "$good" > $c/mylib.lib
  echo "$decoy" > $c/MYLIB.LIB
done
schematic grid/c.cir '' '.LIB mylib.lib'
schematic page/c.cir '.LIB mylib.lib'
# .PATH LIB with a folder in mixed case, then the library named along it.
for c in pathgrid pathpage deckpath; do
  mkdir $c/MyLibs
  echo "$good" > $c/MyLibs/Parts.lib
  echo "$decoy" > $c/MyLibs/PARTS.LIB
done
echo '.MODEL DMOD D' >> deckpath/MyLibs/Parts.lib
schematic pathgrid/c.cir '.LIB Parts.lib' ".PATH LIB $home/pathgrid/MyLibs"
schematic pathpage/c.cir ".PATH LIB $home/pathpage/MyLibs\n.LIB Parts.lib"
# An older circuit in capitals: the folder and the file are found in lower case.
mkdir upper/mylibs
echo "$good" > upper/mylibs/parts.lib
schematic upper/c.cir ".PATH LIB $(echo "$home/upper/MYLIBS" | tr a-z A-Z)\n.LIB PARTS.LIB"
# A SPICE text: .INC, .LIB and .PATH.
echo '.MODEL DMOD D' > deckinc/values.inc
echo '.MODEL OTHER D' > deckinc/VALUES.INC
printf "$deck_head.INC values.inc\n$deck_tail" > deckinc/c.ckt
echo '.MODEL DMOD D' > decklib/mylib.lib
echo '.MODEL OTHER D' > decklib/MYLIB.LIB
printf "$deck_head.LIB mylib.lib\n$deck_tail" > decklib/c.ckt
printf "$deck_head.PATH LIB $home/deckpath/MyLibs\n.LIB Parts.lib\n$deck_tail" > deckpath/c.ckt

for c in grid page pathgrid pathpage upper; do check $c c.cir; done
for c in deckinc decklib deckpath; do check $c c.ckt; done

[ "$failed" -eq 0 ] || exit 1
echo "file names: all passed"
