#!/bin/sh
# Rebuilds the shipped libraries from their readable sources in
# data/library/source/ with the tools of a build (default build/test): the
# component library Demo.cmp from Demo.cmp.txt (make_cmp) and the standard
# shape library Standard.shp from Standard.shapes (make_shapes), and the filter
# designer's stage templates FILTER.BIN from Filter.templates, which
# scripts/filter_templates.py lays out from the stage netlists (make_filter). The binaries
# are checked in beside their sources; the library tests fail when they
# disagree.
# Usage: scripts/make_libraries.sh [build folder]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/test}
cmake --build "$build" --target make_cmp make_shapes make_filter
"$build/library/make_shapes" "$top/data/library/source/Standard.shapes" "$top/data/library/Standard.shp"
"$build/library/make_cmp" "$top/data/library/source/Demo.cmp.txt" "$top/data/library/Demo.cmp"
python3 "$top/scripts/filter_templates.py" "$top/data/library/source/Filter.templates"
"$build/filter/make_filter" "$top/data/library/source/Filter.templates" "$top/data/library/FILTER.BIN"
echo "data/library/Standard.shp, data/library/Demo.cmp and data/library/FILTER.BIN rebuilt"
