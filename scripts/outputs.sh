#!/usr/bin/env bash
# Runs every shipped example deck, every SPICE3 deck of tests/spice3 and the benchmark decks
# through the batch program off-screen, once per analysis switch (/T /A /D), and keeps what each
# run wrote: its numeric output files, its standard output and error and its exit status, with
# the lines that name the date, the time or the scratch folder taken out. Two trees made so (say
# before and after a change that must not change any result) compare with diff -r.
# usage: scripts/outputs.sh <tarnwick binary> <output folder> [bench deck folder]
# The bench deck folder (made by bench/make_decks.py) is optional; the large decks are left out.
set -uo pipefail
bin=${1:?usage: outputs.sh <tarnwick binary> <output folder> [bench deck folder]}
out=${2:?usage: outputs.sh <tarnwick binary> <output folder> [bench deck folder]}
benchdecks=${3:-}
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen
mkdir -p "$out"
out=$(cd "$out" && pwd)

decks=()
for f in "$top"/data/examples/spice/*.ckt "$top"/tests/spice3/*.ckt; do decks+=("$f"); done
if [[ -n $benchdecks ]]; then
  for f in "$benchdecks"/*.ckt "$benchdecks"/*.cir; do
    [[ -f $f ]] || continue
    case $(basename "$f") in *32000* | *8000* | mesh150* | mesh200* | digring* | bsim3chain1000*) continue ;; esac
    decks+=("$f")
  done
fi

clean() { sed -E -e 's/[0-9]{1,2}[:][0-9]{2}[:][0-9]{2}//g' -e 's#/tmp/[^ ]*##g' \
  -e 's/(Mon|Tue|Wed|Thu|Fri|Sat|Sun)[a-z]* [A-Z][a-z]+ [0-9]+ [0-9]{4}//g' \
  -e 's/[0-9]+\.[0-9]+ (seconds|s)\b/<time>/g' -e 's/(time|Time)[^=:]*[=:] *[0-9.]+ *(s|ms|sec)?/\1 <time>/g' "$1"; }

for deck in "${decks[@]}"; do
  name=$(basename "$deck"); name=${name%.*}
  for sw in T A D; do
    d=$(mktemp -d)
    cp "$bin" "$d/tarnwick"; cp "$bin-gui" "$d/tarnwick-gui"
    mkdir "$d/data"; cp -R "$top/data/library" "$d/library"
    cp "$(dirname "$deck")"/* "$d/" 2>/dev/null
    (cd "$d" && timeout 300 ./tarnwick "$(basename "$deck")" /$sw >out.txt 2>err.txt; echo "exit $?" >status.txt)
    key="$out/$(basename "$(dirname "$deck")")-$name-$sw"
    mkdir -p "$key"
    for f in "$d"/data/*; do [[ -f $f ]] && clean "$f" >"$key/$(basename "$f")"; done
    clean "$d/out.txt" >"$key/stdout"; clean "$d/err.txt" >"$key/stderr"; cp "$d/status.txt" "$key/status"
    rm -rf "$d"
  done
done
echo "outputs of ${#decks[@]} decks in $out"
