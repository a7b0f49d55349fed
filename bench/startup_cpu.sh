#!/usr/bin/env bash
# The programs' start-up cost: the processor time (user + system, all threads)
# each start takes, as the median, least and most of several starts.
#
# usage: bench/startup_cpu.sh [BUILD_DIR [RUNS [WAY...]]]
#   BUILD_DIR  a Release build holding app/tarnwick and app/tarnwick-gui
#              (default build/rel)
#   RUNS       starts to measure for each way (default 11), after one that is
#              not counted
#   WAY        which starts to measure (default all four):
#     window     tarnwick-gui on an X display, until its main window's first
#                picture (and the wall time until then)
#     launcher   the same started as users start it, through tarnwick, which
#                hands over to tarnwick-gui in its own process
#     offscreen  tarnwick-gui with QT_QPA_PLATFORM=offscreen, whole: it starts,
#                prints what it built, saves its settings and ends
#     batch      tarnwick @batch on a one-line batch of a tiny RC deck without a
#                display, whole, as scripts/bench.sh runs its decks
# environment:
#   TW_BENCH_DISPLAY  an X display number to use for the window ways; without
#                     it the script starts Xvfb on a free number (with openbox
#                     when installed) and stops it at the end
#   TW_BENCH_AGAINST  a second build to compare with: the two builds' starts
#                     take turns, in pairs, and the median of each pair's
#                     difference follows their figures (a shared machine's
#                     load moves single figures more than a change does)
#
# On a display the program measures itself: with TW_STARTUP_REPORT set it
# prints, once its main window's first exposure has been painted, the processor
# time its process has used (getrusage; the launcher's share is in it, as the
# window program runs in the launcher's process) and the wall clock. The
# script takes the wall time from the moment just before it starts the
# program, and stops the program once it has reported. The ways that end by
# themselves are timed by their parent (wait4). Every start runs in a scratch
# folder of its own copy of the programs and the shipped data (the settings
# file lives beside the program), with the settings file a first start wrote
# and Tip of the Day left out, as every start after a user's first finds it.
# Pin it to one quiet processor for numbers worth comparing, e.g.
#   taskset -c 5 bench/startup_cpu.sh build/rel 11
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/rel}
runs=${2:-11}
shift $(($# > 2 ? 2 : $#))
ways=("$@")
((${#ways[@]})) || ways=(window launcher offscreen batch)
for way in "${ways[@]}"; do
  case $way in
  window | launcher | offscreen | batch) ;;
  *) echo "startup_cpu: no way '$way' (window, launcher, offscreen, batch)" >&2; exit 2 ;;
  esac
done
against=${TW_BENCH_AGAINST:-}
for program in tarnwick tarnwick-gui; do
  for folder in "$build" ${against:+"$against"}; do
    [[ -x $folder/app/$program ]] || { echo "startup_cpu: no program at $folder/app/$program" >&2; exit 2; }
  done
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tw-startup.XXXXXX")
xvfb_pid="" wm_pid="" program_pid=""
cleanup() {
  local pid
  for pid in $program_pid $wm_pid $xvfb_pid; do
    kill "$pid" 2>>"$work/x.log" && wait "$pid" 2>>"$work/x.log"
  done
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

# A program folder: the programs of a build and copies of the shipped files
# they read beside them, so that nothing a start writes lands in the build.
make_folder() {
  local folder=$1 build=$2
  mkdir -p "$folder/tmp" "$folder/home" "$folder/data"
  chmod 700 "$folder/tmp"
  cp -L "$build/app/tarnwick" "$build/app/tarnwick-gui" "$folder/"
  cp -RL "$top/data/." "$folder/data/"
  ln -s data/library "$folder/library"
  for shipped in default.san help.tw8; do ln -s "data/$shipped" "$folder/$shipped"; done
  [[ -e $build/app/demo.tw8 ]] && cp -L "$build/app/demo.tw8" "$folder/"
  return 0
}
folders=("$work/program")
make_folder "$work/program" "$build"
if [[ -n $against ]]; then
  folders+=("$work/against")
  make_folder "$work/against" "$against"
fi
mkdir -p "$work/deck"
printf 'tiny rc\nV1 1 0 PULSE(0 1 0 1N 1N 1U 2U)\nR1 1 2 1K\nC1 2 0 1N\n.TRAN 10N 4U\n.PRINT TRAN V(2)\n.END\n' \
  >"$work/deck/rc.ckt"
printf '%s /T\n' "$work/deck/rc.ckt" >"$work/deck/jobs.bat"

# What every start runs under: its folder's own home and temporary folders,
# and no display for the ways that have none.
run_env() {
  run_env=(env TMPDIR="$1/tmp" HOME="$1/home" XDG_CONFIG_HOME="$1/home/.config" XDG_RUNTIME_DIR="$1/tmp")
}
unwatched=(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen)

# A first start writes the settings file the measured starts begin from.
run_env "$work/program"
(cd "$work/program" && "${unwatched[@]}" "${run_env[@]}" ./tarnwick-gui >"$work/first.log" 2>&1)
[[ -s $work/program/tarn.dat ]] || { echo "startup_cpu: the first start wrote no tarn.dat" >&2; exit 2; }
sed '/^\[Tip\]/,/^\[/ s/^Show=.*/Show=No/' "$work/program/tarn.dat" >"$work/tarn.dat"

# One start of a way in a folder: "cpu" or, on the display, "cpu wall" in
# seconds.
measure() {
  local way=$1 folder=$2
  run_env "$folder"
  cp "$work/tarn.dat" "$folder/tarn.dat"
  case $way in
  window) measure_window "$folder" ./tarnwick-gui ;;
  launcher) measure_window "$folder" ./tarnwick ;;
  offscreen) measure_whole "$folder" "${unwatched[@]}" "${run_env[@]}" ./tarnwick-gui ;;
  batch) measure_whole "$folder" "${unwatched[@]}" "${run_env[@]}" ./tarnwick "@$work/deck/jobs.bat" ;;
  esac
}

# A start that ends by itself, timed by its parent (wait4).
measure_whole() {
  local folder=$1
  shift
  find "$work/deck" -type f ! -name rc.ckt ! -name jobs.bat -delete
  (cd "$folder" && python3 -c '
import os, sys
pid = os.fork()
if pid == 0:
    fd = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    os.dup2(fd, 1)
    os.dup2(fd, 2)
    os.execvp(sys.argv[2], sys.argv[2:])
_, status, usage = os.wait4(pid, 0)
if status != 0:
    sys.exit("startup_cpu: the start ended with status %d" % status)
print("%.4f" % (usage.ru_utime + usage.ru_stime))
' "$work/whole.log" "$@")
}

# A start on the display, reported by the program and then stopped.
measure_window() {
  local folder=$1 log="$work/run.log" start line cpu clock
  shift
  : >"$log"
  start=$(date +%s.%N)
  (cd "$folder" && exec env -u QT_QPA_PLATFORM TW_STARTUP_REPORT=1 "${run_env[@]}" "$@") 2>"$log" >"$work/run.out" &
  program_pid=$!
  if ! wait_for 60 grep -q '^Start-up: main window shown' "$log"; then
    echo "startup_cpu: the main window did not show: $(tail -n 3 "$log")" >&2
    return 1
  fi
  kill "$program_pid"
  wait "$program_pid" 2>>"$work/x.log"
  program_pid=""
  line=$(grep -m1 '^Start-up: main window shown' "$log")
  cpu=$(sed -E 's/.* after ([0-9.]+) s of processor time.*/\1/' <<<"$line")
  clock=$(sed -E 's/.* clock ([0-9.]+).*/\1/' <<<"$line")
  awk -v c="$cpu" -v s="$start" -v e="$clock" 'BEGIN { printf "%.3f %.3f\n", c, e - s }'
}

start_display() {
  [[ -n ${DISPLAY:-} && -n $xvfb_pid$wm_pid ]] && return 0
  if [[ -n ${TW_BENCH_DISPLAY:-} ]]; then
    export DISPLAY=":$TW_BENCH_DISPLAY"
  else
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display-number" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    wait_for 20 test -s "$work/display-number" || { echo "startup_cpu: Xvfb did not start" >&2; exit 2; }
    export DISPLAY=":$(head -n 1 "$work/display-number")"
    if command -v openbox >>"$work/x.log"; then
      openbox --sm-disable >"$work/openbox.log" 2>&1 &
      wm_pid=$!
      wait_for 20 eval 'xprop -root _NET_SUPPORTING_WM_CHECK 2>>"$work/x.log" | grep -q "window id"' ||
        echo "startup_cpu: openbox did not take the display; measuring without a window manager" >&2
    fi
  fi
  xdpyinfo >>"$work/x.log" 2>&1 || wait_for 20 eval 'xdpyinfo >>"$work/x.log" 2>&1' ||
    { echo "startup_cpu: no X server on $DISPLAY" >&2; exit 2; }
}

# "cpu [wall]" lines in, one summary line out.
summarise() {
  awk -v way="$1" '
    { cpu[NR] = $1; if (NF > 1) wall[NR] = $2 }
    function sort(a, n,   i, j, t) {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    }
    function median(a, n) { return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
    END {
      sort(cpu, NR)
      printf "%-9s %2d starts: CPU median %.3f s (least %.3f, most %.3f)", way, NR, median(cpu, NR), cpu[1], cpu[NR]
      if (length(wall)) { sort(wall, NR); printf ", wall to the window median %.3f s (least %.3f, most %.3f)", median(wall, NR), wall[1], wall[NR] }
      printf "\n"
    }'
}

# The paired differences (the build less the one it is compared with), one a
# line in, their median out.
paired() {
  paste "$1" "$2" | awk -v way="$3" '
    { d[NR] = $1 - $(NF > 2 ? 3 : 2) }
    END {
      for (i = 1; i <= NR; i++) for (j = i + 1; j <= NR; j++) if (d[j] < d[i]) { t = d[i]; d[i] = d[j]; d[j] = t }
      m = NR % 2 ? d[(NR + 1) / 2] : (d[NR / 2] + d[NR / 2 + 1]) / 2
      printf "%-9s %2d pairs: CPU of the build less the one compared with, median %+.4f s\n", way, NR, m
    }'
}

for way in "${ways[@]}"; do
  [[ $way == window || $way == launcher ]] && start_display
  # The first start fills the file system's and fontconfig's caches.
  for folder in "${folders[@]}"; do measure "$way" "$folder" >"$work/warm.times" || exit 1; done
  : >"$work/$way.0.times"
  : >"$work/$way.1.times"
  for ((i = 1; i <= runs; i++)); do
    # Compared builds start by turns, each first in every other pair.
    order=(0 1)
    ((i % 2)) || order=(1 0)
    for n in "${order[@]}"; do
      ((n < ${#folders[@]})) || continue
      measure "$way" "${folders[$n]}" >>"$work/$way.$n.times" || exit 1
    done
  done
  if [[ -n $against ]]; then
    summarise "$way" <"$work/$way.0.times" | sed "s|^|$build: |"
    summarise "$way" <"$work/$way.1.times" | sed "s|^|$against: |"
    paired "$work/$way.0.times" "$work/$way.1.times" "$way"
  else
    summarise "$way" <"$work/$way.0.times"
  fi
done
