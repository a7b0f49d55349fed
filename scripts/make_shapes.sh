#!/usr/bin/env bash
# Rebuilds data/library/Standard.shp from data/shapes/Standard.shapes with the
# program's own writer. Run it after editing the source and commit both; the
# test build fails while they differ.
#
#   scripts/make_shapes.sh [build-dir]     default: build/test
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/test}
cmake --build "$build" --target make_shapes
"$build/library/make_shapes" "$top/data/shapes/Standard.shapes" "$top/data/library/Standard.shp"
