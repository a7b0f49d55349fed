#!/bin/sh
# Rebuilds the shipped libraries from their readable sources in
# data/library/source/ with the tools of a build (default build/test): the
# component library Demo.cmp from Demo.cmp.txt (make_cmp) and the standard
# shape library Standard.shp from Standard.shapes (make_shapes). The binaries
# are checked in beside their sources; the library tests fail when they
# disagree.
# Usage: scripts/make_libraries.sh [build folder]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/test}
cmake --build "$build" --target make_cmp make_shapes
"$build/library/make_shapes" "$top/data/library/source/Standard.shapes" "$top/data/library/Standard.shp"
"$build/library/make_cmp" "$top/data/library/source/Demo.cmp.txt" "$top/data/library/Demo.cmp"
echo "data/library/Standard.shp and data/library/Demo.cmp rebuilt"
