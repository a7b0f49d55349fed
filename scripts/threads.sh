#!/usr/bin/env bash
# The thread stage: the runs that work on threads of their own (two circuits'
# sessions side by side in one process, the case workers of stepped and Monte
# Carlo runs) built with ThreadSanitizer and run; any data race fails it.
#
# usage: scripts/threads.sh [BUILD_DIR]   (default build/tsan)
# environment: TW_THREADS_JOBS  build jobs (default: the processors)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/tsan}
jobs=${TW_THREADS_JOBS:-$(nproc)}
# clang builds it where it is installed: at -O1 it compiles this build in a
# third of the time GCC takes. With line tables only: a race report names
# files and lines, which is all it needs.
# ThreadSanitizer does not follow stand-alone fences (the load threads publish
# a job's counts with them), and GCC says so at each one: that is the tool's
# limit, not a fault of the code, so GCC is told not to.
compiler=$(command -v clang++ || command -v clang++-14 || command -v g++)
flags="-fsanitize=thread"
# ("clang++" ends in "g++" as well: the program's own name is what tells.)
[[ $(basename "$compiler") == g++* ]] && flags+=" -Wno-tsan"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTW_TESTS=ON -DCMAKE_CXX_COMPILER="$compiler" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build "$build" -j"$jobs" --target plots_base_tests app_caseworkers_tests
export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 report_signal_unsafe=0 suppressions=$top/scripts/tsan.supp"
# ThreadSanitizer's shadow memory wants the fixed layout that a randomised
# address space of some kernels breaks.
run() {
  if command -v setarch >/dev/null; then setarch "$(uname -m)" -R "$@"; else "$@"; fi
}
run "$build/tests/plots/base/plots_base_tests" --gtest_filter='UnwatchedPlotRun.*'
run "$build/tests/app/caseworkers/app_caseworkers_tests"
echo "thread stage: no data race"
