#!/bin/sh
# Rebuilds the shipped component library data/library/Demo.cmp from its
# readable source data/library/source/Demo.cmp.txt with the make_cmp tool of a
# build (default build/test). The .CMP is checked in beside its source; the
# library tests fail when the two disagree.
# Usage: scripts/make_libraries.sh [build folder]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/test}
cmake --build "$build" --target make_cmp
"$build/library/make_cmp" "$top/data/library/source/Demo.cmp.txt" "$top/data/library/Demo.cmp"
echo "data/library/Demo.cmp rebuilt"
