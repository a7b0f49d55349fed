#!/usr/bin/env bash
# The window program's start-up cost: the processor time (user + system) it
# spends from exec until its main window is first on the screen, and the wall
# time until then, as the median of several starts on an X display.
#
# usage: bench/startup_cpu.sh [BUILD_DIR [RUNS]]
#   BUILD_DIR  a Release build holding app/tarnwick-gui (default build/rel)
#   RUNS       starts to measure (default 10), after one that is not counted
# environment:
#   TW_BENCH_DISPLAY  an X display number to use; without it the script starts
#                     Xvfb on a free number (with openbox when installed) and
#                     stops it at the end
#
# The program measures itself: with TW_STARTUP_REPORT set it prints, once its
# main window's first exposure has been painted, the processor time it has
# used (getrusage, all its threads) and the wall clock. The script takes the
# wall time from the moment just before it starts the program. Each start runs
# in a scratch folder of its own copy (the settings file lives beside the
# program), with a settings file that leaves out Tip of the Day, as every start
# after a user's first does; the program is stopped once it has reported.
# Pin it to quiet processors for numbers worth comparing, e.g.
#   taskset -c 4-7 bench/startup_cpu.sh build/rel 10
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/rel}
runs=${2:-10}
program="$build/app/tarnwick-gui"
[[ -x $program ]] || { echo "startup_cpu: no program at $program" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tw-startup.XXXXXX")
xvfb_pid="" wm_pid="" program_pid=""
cleanup() {
  [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
  [[ -n $wm_pid ]] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

wait_for() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS >= end)) && return 1
    sleep 0.05
  done
}

if [[ -n ${TW_BENCH_DISPLAY:-} ]]; then
  export DISPLAY=":$TW_BENCH_DISPLAY"
else
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display-number" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_for 20 test -s "$work/display-number" || { echo "startup_cpu: Xvfb did not start" >&2; exit 2; }
  export DISPLAY=":$(head -n 1 "$work/display-number")"
  if command -v openbox >/dev/null; then
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    wait_for 20 eval 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
      echo "startup_cpu: openbox did not take the display; measuring without a window manager" >&2
  fi
fi
xdpyinfo >/dev/null 2>&1 || wait_for 20 eval 'xdpyinfo >/dev/null 2>&1' ||
  { echo "startup_cpu: no X server on $DISPLAY" >&2; exit 2; }

# The program's folder: the program and the shipped files it reads beside it.
folder="$work/program"
mkdir -p "$folder/tmp" "$folder/home"
chmod 700 "$folder/tmp"
cp -L "$program" "$folder/tarnwick-gui"
for shipped in data library default.san help.tw8 demo.tw8; do
  [[ -e $build/app/$shipped ]] && ln -s "$(readlink -f "$build/app/$shipped")" "$folder/$shipped"
done
printf '[Tip]\nShow=No\n' >"$folder/tarn.dat"

# One start: "cpu wall" in seconds on standard output.
measure() {
  local log="$work/run.log" start line cpu clock
  : >"$log"
  start=$(date +%s.%N)
  (cd "$folder" && exec env -u QT_QPA_PLATFORM TW_STARTUP_REPORT=1 TMPDIR="$folder/tmp" HOME="$folder/home" \
    XDG_CONFIG_HOME="$folder/home/.config" XDG_RUNTIME_DIR="$folder/tmp" ./tarnwick-gui) 2>"$log" >/dev/null &
  program_pid=$!
  if ! wait_for 60 grep -q '^Start-up: main window shown' "$log"; then
    echo "startup_cpu: the main window did not show: $(tail -n 3 "$log")" >&2
    return 1
  fi
  kill "$program_pid" 2>/dev/null
  wait "$program_pid" 2>/dev/null
  program_pid=""
  line=$(grep -m1 '^Start-up: main window shown' "$log")
  cpu=$(sed -E 's/.* after ([0-9.]+) s of processor time.*/\1/' <<<"$line")
  clock=$(sed -E 's/.* clock ([0-9.]+).*/\1/' <<<"$line")
  awk -v c="$cpu" -v s="$start" -v e="$clock" 'BEGIN { printf "%.3f %.3f\n", c, e - s }'
}

# The first start fills the file system's and fontconfig's caches.
measure >/dev/null || exit 1
results=()
for ((i = 1; i <= runs; i++)); do
  r=$(measure) || exit 1
  results+=("$r")
  printf 'start %2d: %s s CPU, %s s to the window\n' "$i" ${r}
done
printf '%s\n' "${results[@]}" | awk '
  { cpu[NR] = $1; wall[NR] = $2 }
  function median(a, n,   i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  END { printf "median of %d starts: %.3f s CPU before the window showed, %.3f s wall to the window\n",
        NR, median(cpu, NR), median(wall, NR) }'
