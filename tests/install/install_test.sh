#!/bin/sh
# Installs the build into a scratch prefix and runs the shipped examples from
# there as a user whose home is a scratch folder: the installed folder is
# self-contained (real copies of data/ and library/, no link into the source
# tree), the runs write their settings, indexes and outputs into the user's
# folders, and afterwards neither the installed folder nor the source tree's
# shipped files have changed. Usage: install_test.sh <build folder> <source folder>
set -u
build=${1:?usage: install_test.sh <build folder> <source folder>}
top=${2:?usage: install_test.sh <build folder> <source folder>}
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY XDG_CONFIG_HOME XDG_DATA_HOME
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
export HOME="$scratch/home"
mkdir "$HOME" "$scratch/work"
failed=0
fail() {
  echo "$*"
  failed=$((failed + 1))
}
# Every file and link below a folder with its contents' checksum (a link by
# its target), so that a file added, removed or changed shows.
snapshot() { (cd "$1" && find . \( -type f -o -type l \) -print | LC_ALL=C sort | while read -r f; do
  if [ -L "$f" ]; then echo "$f -> $(readlink "$f")"; else echo "$f $(cksum < "$f")"; fi; done); }

snapshot "$top/data" > "$scratch/source-before"
cmake --install "$build" --prefix "$prefix" > "$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; exit 1; }

for f in tarnwick tarnwick-gui default.san help.tw8 data/help/contents.txt tarnwick.installed UG.PDF RM.PDF data/examples/amp.cir library/NOM.LIB library/Demo.cmp \
         share/applications/tarnwick.desktop share/icons/hicolor/scalable/apps/tarnwick.svg; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
for d in data library; do
  [ -d "$prefix/$d" ] && [ ! -L "$prefix/$d" ] || fail "$d is not a folder of its own"
done
shipped_caches=$(find "$prefix" -iname '*.inx')
[ -z "$shipped_caches" ] || fail "library indexes of the build tree were installed: $shipped_caches"
links=$(find "$prefix" -type l)
[ -z "$links" ] || fail "links in the installation: $links"
grep -q "^Exec=$prefix/tarnwick " "$prefix/share/applications/tarnwick.desktop" ||
  fail "the desktop entry does not start the installed program: $(grep Exec "$prefix/share/applications/tarnwick.desktop")"
snapshot "$prefix" > "$scratch/prefix-before"

# The shipped examples, from a folder of the user's: each deck with its
# analyses in one batch (named by its full path: a bare name is looked for
# beside the program), the schematics with theirs.
cd "$scratch/work" || exit 1
cp "$top"/data/examples/spice/* "$top"/data/examples/*.cir .
{
  for deck in *.ckt; do printf '%s /T\n' "$deck"; done
  printf 'rc-filter.ckt /A /D\nbandpass.ckt /A\ntransformer.ckt /A /D\n'
} > jobs.bat
"$prefix/tarnwick" "@$scratch/work/jobs.bat" > batch.out 2>&1 || fail "the batch of the shipped decks failed: $(cat batch.out jobs.DOC)"
for c in amp rc-filter transistor-amp; do
  "$prefix/tarnwick" "$c.cir" /A > "$c.out" 2>&1 || fail "$c.cir /A failed: $(cat "$c.out")"
done
# A deck named where it is installed, from another folder.
cd / && "$prefix/tarnwick" "$prefix/data/examples/spice/rc-filter.ckt" /T > "$scratch/direct.out" 2>&1 ||
  fail "the installed deck did not run: $(cat "$scratch/direct.out")"

user=$HOME/.local/share/tarnwick
[ -f "$HOME/.config/tarnwick/tarn.dat" ] || fail "tarn.dat is not in the user's configuration folder"
for out in bandpass.ANO amp.ANO rc-filter.TNO transistor-amp.ANO; do
  [ -s "$user/data/$out" ] || fail "no $out in the user's data folder"
done
snapshot "$prefix" > "$scratch/prefix-after"
snapshot "$top/data" > "$scratch/source-after"
diff "$scratch/prefix-before" "$scratch/prefix-after" || fail "the runs changed the installed folder"
diff "$scratch/source-before" "$scratch/source-after" || fail "the runs changed the source tree's data folder"
[ "$failed" -eq 0 ] || { echo "$failed check(s) failed"; exit 1; }
echo "installed, ran the examples from $prefix, nothing written there or in the source tree"
