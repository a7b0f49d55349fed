#!/usr/bin/env bash
# The screenshot comparison of the desktop stage on small made-up images: the
# drawing area found inside window chrome, a region cut out, and a region
# compared with a reference within the colour distance and the fraction of
# differing pixels, with the difference image marking exactly what differs.
# usage: pixels_test.sh <tw_pixels>
set -u
pixels=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
check() {
  local what=$1 got=$2 want=$3
  if [[ $got != "$want" ]]; then
    echo "FAILED: $what: got \"$got\", want \"$want\""
    failures=$((failures + 1))
  fi
}

# ppm FILE W H: a white image, then "x y RRGGBB" lines from stdin paint single
# pixels and "rows y0 y1 RRGGBB" / "cols x0 x1 RRGGBB" paint whole bands.
ppm() {
  local file=$1 w=$2 h=$3 kind a b colour x y
  declare -A paint=()
  while read -r kind a b colour; do
    case $kind in
      rows) for ((y = a; y <= b; y++)); do for ((x = 0; x < w; x++)); do paint[$x,$y]=$colour; done; done ;;
      cols) for ((x = a; x <= b; x++)); do for ((y = 0; y < h; y++)); do paint[$x,$y]=$colour; done; done ;;
      *) paint[$kind,$a]=$b ;;
    esac
  done
  {
    printf 'P6\n%d %d\n255\n' "$w" "$h"
    for ((y = 0; y < h; y++)); do
      for ((x = 0; x < w; x++)); do
        colour=${paint[$x,$y]:-FFFFFF}
        # shellcheck disable=SC2059  # the colour's bytes as escapes of the format
        printf "\\x${colour:0:2}\\x${colour:2:2}\\x${colour:4:2}"
      done
    done
  } >"$file"
}

ppm "$dir/ref.ppm" 20 10 </dev/null
# One pixel of another colour, one only a shade off (RGB distance 26).
printf '3 4 FF0000\n7 7 F0F0F0\n' | ppm "$dir/one.ppm" 20 10

out=$("$pixels" compare "$dir/one.ppm" 0 0 0 0 "$dir/ref.ppm" 40 0.01 "$dir/diff.ppm")
check "one differing pixel of 200 within 1%: status" $? 0
check "one differing pixel of 200 within 1%: report" "$out" "1 200 0.005000"
check "no difference image when within" "$(test -e "$dir/diff.ppm" && echo written)" ""
out=$("$pixels" compare "$dir/one.ppm" 0 0 0 0 "$dir/ref.ppm" 20 0.01 "$dir/diff.ppm")
check "a shade off counts below its distance" "$out" "2 200 0.010000"
"$pixels" compare "$dir/one.ppm" 0 0 0 0 "$dir/ref.ppm" 40 0.001 "$dir/diff.ppm" >/dev/null
check "one differing pixel over 0.1%: status" $? 1
check "the difference image marks the one pixel red" \
  "$("$pixels" count "$dir/diff.ppm" 0 0 0 0 FF0000 0) $("$pixels" inkbox "$dir/diff.ppm" 0 0 0 0 FFFFFF 0)" "1 3 4 3 4"

# The screenshots come as xwd dumps: one reads as the image it holds, and one
# cut short is refused, not read past its end.
if command -v convert >/dev/null; then
  convert "$dir/one.ppm" -type TrueColor "xwd:$dir/one.xwd"
  check "an xwd dump against the image it was made of" \
    "$("$pixels" compare "$dir/one.xwd" 0 0 0 0 "$dir/one.ppm" 0 0 "$dir/d3.ppm")" "0 200 0.000000"
  head -c $(($(stat -c %s "$dir/one.xwd") - 10)) "$dir/one.xwd" >"$dir/short.xwd"
  "$pixels" count "$dir/short.xwd" 0 0 0 0 FF0000 0 >/dev/null 2>&1
  check "an xwd dump cut short: status" $? 2
fi

# A region of a bigger shot against a reference of the region's size.
"$pixels" crop "$dir/one.ppm" 2 3 6 4 "$dir/part.ppm"
check "the cut region's size" "$(head -c 11 "$dir/part.ppm" | sed -n 2p)" "6 4"
check "the cut region holds the red pixel where it was" "$("$pixels" inkbox "$dir/part.ppm" 0 0 0 0 FFFFFF 0)" "1 1 1 1"
check "the region against itself" "$("$pixels" compare "$dir/one.ppm" 2 3 6 4 "$dir/part.ppm" 40 0 "$dir/d2.ppm")" "0 24 0.000000"
"$pixels" compare "$dir/one.ppm" 2 3 6 5 "$dir/part.ppm" 40 1 "$dir/d2.ppm" 2>"$dir/err" >/dev/null
check "a reference of another size: status" $? 2
check "a reference of another size: message" "$(cat "$dir/err")" "tw_pixels: the region is 6x5, the reference 6x4"

# Chrome: a menu bar (rows 0-2, with some text in it), a tab strip (row 11),
# a scroll bar (columns 17-19); a sheet border runs across the drawing area.
printf 'rows 0 2 EFEFEF\nrows 11 11 EFEFEF\ncols 17 19 EFEFEF\n1 1 000000\n2 1 000000\nrows 6 6 000000\n' |
  ppm "$dir/window.ppm" 20 12
check "the rows of chrome" "$("$pixels" rows "$dir/window.ppm" 0 0 0 0 EFEFEF 2 | tr '\n' ' ')" "0 1 2 11 "
check "the drawing area inside the chrome" "$("$pixels" inner "$dir/window.ppm" 0 0 0 0 EFEFEF 2)" "0 3 17 8"

exit $((failures > 0))
