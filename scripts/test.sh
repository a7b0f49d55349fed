#!/usr/bin/env bash
# Installs what is missing, checks that every folder includes only what it declares
# (scripts/check_layers.py), builds the test build (AddressSanitizer, UBSan) and runs every test:
# each test alone through ctest, then each test binary whole, shuffled and repeated, so that
# tests which lean on each other's state or order are caught; then the desktop stage, the real
# program on an X display of its own driven by keys and clicks and checked on screenshots
# (tests/desktop/run.sh); beside these, from the build on, every fuzz harness (clang's libFuzzer, installed here)
# replays its committed corpus and fuzzes a fixed number of runs from a fixed seed
# (TW_FUZZ_RUNS, 2000 by default; TW_FUZZ_SEED, 1): two runs on one commit give the same result,
# and a finding always fails. TW_FUZZ_SECONDS=0 skips fuzzing; random-seed fuzzing is
# scripts/fuzz.sh, for developers. Beside them too, the thread stage (scripts/threads.sh)
# runs the tests whose circuits run on threads of their own under ThreadSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

# Wall seconds of each stage, one line each, printed as the stage ends and again together at
# the end (also when a stage fails), so that a CI log shows where the time went.
stage_lines=()
stage_started=$SECONDS
command_started=$SECONDS
stage_done() {
  stage_lines+=("stage time: $1: $((SECONDS - stage_started)) s")
  echo "${stage_lines[-1]}"
  stage_started=$SECONDS
}
print_stage_times() {
  local line
  ((${#stage_lines[@]} > 0)) || return 0
  echo "Stage times (wall seconds, $(nproc) processors):"
  for line in "${stage_lines[@]}"; do echo "  ${line#stage time: }"; done
  echo "  total: $((SECONDS - command_started)) s"
}
fuzz_pid=""
stop_fuzz() { [[ -n $fuzz_pid ]] && kill -- -"$fuzz_pid" 2>/dev/null; fuzz_pid=""; }
threads_pid=""
stop_threads() { [[ -n $threads_pid ]] && kill -- -"$threads_pid" 2>/dev/null; threads_pid=""; }
trap 'stop_fuzz; stop_threads; print_stage_times' EXIT

"$top/scripts/install-deps.sh" --desktop --fuzz
echo "processors: $(nproc)"
# The desktop stage's shares, each an X display of its own driving one program: one for
# each two processors, two at least (the cases mostly wait on the windows they drive) and
# three at most (as many as have been tried side by side without a case timing out).
default_shards=$(($(nproc) / 2))
((default_shards >= 2)) || default_shards=2
((default_shards <= 3)) || default_shards=3
export TW_DESKTOP_SHARDS=${TW_DESKTOP_SHARDS:-$default_shards}
python3 "$top/scripts/check_layers.py" "$top"
# The test build is clang's at -O1 with line tables only: it compiles in about half the time
# GCC takes at -O0 with full debug information, and the simulations the tests run take a
# fraction of the time (the sanitizers themselves want -O1). Without clang, GCC builds it.
test_compiler=$(command -v clang++ || command -v clang++-14 || command -v g++)
cmake -S "$top" -B "$top/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$test_compiler" \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DTW_SANITIZE=ON -DTW_TESTS=ON
cmake --build "$top/build/test"
stage_done "install, layer check, configure and build"
# The fuzz stage (its own clang build, then every harness) runs beside ctest, the whole
# binaries and the desktop stage, at a lower priority: it takes the processors that ctest's
# long last tests and the desktop cases, which mostly wait on the windows they drive, leave
# idle. It has a process group of its own, ended with the command if that ends first.
fuzz_log="$top/build/fuzz-stage.log"
fuzz_started=$SECONDS
if [[ ${TW_FUZZ_SECONDS:-20} == 0 ]]; then
  echo "Fuzzing skipped (TW_FUZZ_SECONDS=0)."
elif command -v clang++ >/dev/null || command -v clang++-14 >/dev/null; then
  fuzz_jobs=$(($(nproc) / 2))
  ((fuzz_jobs >= 1)) || fuzz_jobs=1
  TW_FUZZ_JOBS=${TW_FUZZ_JOBS:-$fuzz_jobs} TW_FUZZ_SEED=${TW_FUZZ_SEED:-1} TW_FUZZ_RUNS=${TW_FUZZ_RUNS:-2000} \
    setsid nice -n 10 "$top/scripts/fuzz.sh" >"$fuzz_log" 2>&1 &
  fuzz_pid=$!
else
  echo "Fuzzing skipped: clang++ (with libFuzzer) is not installed."
fi

# The thread stage (scripts/threads.sh: its own ThreadSanitizer build of the tests that
# run circuits on threads of their own) runs beside the rest the same way.
threads_log="$top/build/threads-stage.log"
threads_started=$SECONDS
TW_THREADS_JOBS=${TW_THREADS_JOBS:-$(nproc)} setsid nice -n 10 "$top/scripts/threads.sh" >"$threads_log" 2>&1 &
threads_pid=$!

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$top/build/test"
ctest_status=0
ctest --output-on-failure -j"$(nproc)" | tee ctest-output.log || ctest_status=$?
stage_done "ctest"
# The longest tests, so that a slow stage shows what it spent its time on.
echo "The longest tests (seconds):"
grep -E '^ *[0-9]+/[0-9]+ Test +#' ctest-output.log | awk '{print $(NF-1), $4}' | sort -rn | head -n 12 | sed 's/^/  /' || true
((ctest_status == 0)) || exit "$ctest_status"

# The leak checker stops every thread at exit to scan their stacks; now and then its own tracer
# crashes doing so ("Tracer caught signal 11"), after every test has passed and before any leak
# is judged. Only that, with no failed test, leak or sanitizer report in the log, earns one
# more run; anything else fails at once.
leak_checker_crashed() {
  grep -q 'LeakSanitizer has encountered a fatal error' "$1" &&
    ! grep -q -E '\[  FAILED  \]|ERROR: (LeakSanitizer|AddressSanitizer)|runtime error' "$1"
}

# One binary's round, its log kept for the summary below; the binaries run side by side
# (each ran test by test in parallel above, so none leans on having the machine alone).
whole_round() {
  binary=$1
  log=$2
  if "$binary" --gtest_shuffle --gtest_repeat=2 --gtest_brief=1 >"$log" 2>&1; then
    echo "whole, shuffled, twice: $(basename "$binary") passed" >"$log.result"
  elif leak_checker_crashed "$log" && "$binary" --gtest_shuffle --gtest_repeat=2 --gtest_brief=1 >"$log" 2>&1; then
    echo "whole, shuffled, twice: $(basename "$binary") passed on a second run (the leak checker crashed at exit)" >"$log.result"
  else
    echo "whole, shuffled, twice: $(basename "$binary") FAILED" >"$log.result"
  fi
}

failed=0
rounds=$(mktemp -d)
pids=()
binaries=()
for binary in tests/*/*_tests tests/*/*/*_tests; do
  [ -x "$binary" ] || continue
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
  whole_round "$binary" "$rounds/${#binaries[@]}.log" &
  pids+=($!)
  binaries+=("$binary")
done
wait "${pids[@]}" || true
for i in "${!binaries[@]}"; do
  result=$(cat "$rounds/$i.log.result" 2>/dev/null || echo "whole, shuffled, twice: $(basename "${binaries[$i]}") FAILED (no result)")
  echo "$result"
  case $result in
  *FAILED*)
    tail -n 60 "$rounds/$i.log"
    failed=1
    ;;
  esac
done
rm -rf "$rounds"
stage_done "whole binaries, shuffled, twice"

cd "$top"
shards=$TW_DESKTOP_SHARDS
# Each share is bounded, so that a hung case cannot hold the command: twenty minutes, forty
# on a machine of fewer than four processors, where every case takes longer.
share_limit=1200
(($(nproc) >= 4)) || share_limit=2400

# A failed desktop case fails the command (TW_DESKTOP_GATE=0 only reports it). The cases are
# shared among TW_DESKTOP_SHARDS stages (one for each two processors, from 2 to 3), each on an X display of its own: each
# claims the next case from one queue when it is done with its last, so none waits idle while
# another still has a row of cases before it.
queue="$top/build/test/desktop-queue"
rm -rf "$queue"
mkdir -p "$queue"
pids=()
for ((i = 0; i < shards; i++)); do
  display=${TW_DESKTOP_DISPLAY:+$((TW_DESKTOP_DISPLAY + i))}
  TW_DESKTOP_DISPLAY=$display TW_DESKTOP_QUEUE="$queue" TW_DESKTOP_SHOTS="$top/build/test/desktop-shots/$i" \
    timeout "$share_limit" "$top/tests/desktop/run.sh" "$top/build/test" >"$top/build/test/desktop-$i.log" 2>&1 &
  pids+=($!)
done
for ((i = 0; i < shards; i++)); do
  status=0
  wait "${pids[$i]}" || status=$?
  cat "$top/build/test/desktop-$i.log"
  if [ $status -ne 0 ]; then
    echo "desktop stage $i: some cases failed (see build/test/desktop-shots/$i/)"
    [[ ${TW_DESKTOP_GATE:-1} == 1 ]] && failed=1
  fi
done
stage_done "desktop stage ($shards shares)"

if [[ -n $threads_pid ]]; then
  echo "waiting for the thread stage"
  threads_status=0
  wait "$threads_pid" || threads_status=$?
  tail -n 80 "$threads_log"
  threads_pid=""
  stage_lines+=("stage time: thread stage (beside the stages after the build): $((SECONDS - threads_started)) s")
  echo "${stage_lines[-1]}"
  if ((threads_status != 0)); then
    echo "thread stage FAILED (exit $threads_status; the whole log is build/threads-stage.log)"
    failed=1
  fi
fi
if [[ -n $fuzz_pid ]]; then
  echo "waiting for the fuzz stage"
  fuzz_status=0
  wait "$fuzz_pid" || fuzz_status=$?
  cat "$fuzz_log"
  fuzz_pid=""
  stage_lines+=("stage time: fuzz build and run (beside the stages after the build): $((SECONDS - fuzz_started)) s")
  echo "${stage_lines[-1]}"
  if ((fuzz_status != 0)); then
    echo "fuzz stage FAILED (exit $fuzz_status)"
    failed=1
  fi
fi
[ $failed -eq 0 ] || exit 1
