#!/usr/bin/env bash
# Whole-process speed benchmarks: generates the benchmark decks, runs each
# through the program in batch mode and, where Debian's ngspice is installed,
# through it as well, and prints per deck: CPU time (user + system of the
# whole process), wall time, the program's own run time, iterations, time
# points (rejected ones included) and rejected points, peak memory, the ratio
# of the CPU times, that of the wall times and how many digits the printed
# answers agree to; then, for the ladders and meshes run at several sizes, the
# exponent k of time ~ size^k.
# The digits are measured against the reference run again with its largest
# time step at a tenth of the print step (bench/decks/compare.py says how):
# "digits" for the program's answers, "refDig" for the reference's own
# default run, so that the reference's truncation error is not counted
# against the program. The two programs run by turns, in pairs (5 for a deck
# that takes both under 2 s of CPU, 3 otherwise), and the figures are the
# medians (bench/decks/cputime.py). The verdict takes CPU time: on a shared
# machine wall time measures the scheduler as much as the program.
# Both programs run on one thread, pinned to the same processor with
# `taskset -c` (TW_BENCH_CPU, default the last one this script may use): the
# program takes its load threads from the processors it may run on, so pinned
# it loads on one thread; the reference is given OMP_NUM_THREADS=1 as well, as
# its device loads otherwise start a thread per processor. After the table a
# check line names every deck whose answers agree to fewer digits than the
# reference's own (less half a digit) or whose CPU time is above half the
# reference's; it ends the script with status 1 when there is any.
# Usage: scripts/bench.sh <release tarnwick binary> [deck ...]
# (decks: see bench/decks/make_decks.py; default all). Not part of CI.
set -euo pipefail
bin=${1:?usage: bench.sh <release tarnwick binary> [deck ...]}
shift
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
top=$(cd "$(dirname "$0")/.." && pwd)
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The program runs from a copy, beside a copy of the shipped data, so that
# nothing it writes lands in the checkout.
cp "$bin" "$work/tarnwick"
cp "$bin-gui" "$work/tarnwick-gui"
mkdir "$work/data"
cp -R "$top/data/." "$work/data/"
ln -s "$work/data/library" "$work/library"
python3 "$top/bench/decks/make_decks.py" "$work/decks" "$@"
# A program's first run in a folder writes its settings file (measuring the
# system font for it); a user's runs all find it there, so one untimed run of a
# trivial deck makes it before the table, and no deck pays for it.
printf 'settings\nV1 1 0 1\nR1 1 0 1K\n.TRAN 1M 1M\n.END\n' > "$work/first.ckt"
(cd "$work" && ./tarnwick first.ckt /T > /dev/null 2>&1) || true
rm -f "$work"/data/first.?NO
reference=$(command -v ngspice || true)
# One processor for both programs: the last of those this script may use.
cpu=${TW_BENCH_CPU:-$(python3 -c "import os; print(max(os.sched_getaffinity(0)))")}
pin=(taskset -c "$cpu")
command -v taskset > /dev/null || pin=()
export OMP_NUM_THREADS=1
# Each deck runs in both programs by turns, in pairs: TW_BENCH_REPEATS pairs
# (5) when both took under TW_BENCH_SHORT seconds (2) of CPU, otherwise
# TW_BENCH_LONG_REPEATS (3); the medians stand (bench/decks/cputime.py).
short=${TW_BENCH_SHORT:-2}
repeats=${TW_BENCH_REPEATS:-5}
longRepeats=${TW_BENCH_LONG_REPEATS:-3}
timing=(python3 "$top/bench/decks/cputime.py" --pairs "$repeats" --long-pairs "$longRepeats" --short "$short")

slow=() differs=()
printf '%-14s %8s %8s %8s %8s %7s %7s %9s | %8s %8s %8s %7s %7s %7s %9s | %6s %6s %6s %6s\n' \
    deck cpu wall run iters points reject peakKB refCpu refWall refRun iters points reject peakKB \
    ratio wallRt digits refDig
for deck in "$work"/decks/*.ckt; do
    name=$(basename "$deck" .ckt)
    switch=/T
    grep -qi '^\.AC' "$deck" && switch=/A
    echo "decks/$name.ckt $switch" > "$work/job.bat"
    refCpu=- refWall=- refRun=- refIters=- refPoints=- refReject=- refPeak=- ratio=- wallRatio=- digits=- refDigits=-
    if [[ -n "$reference" ]]; then
        python3 "$top/bench/decks/reference_deck.py" "$deck" "$work/ref.cir"
        # From the work folder: the reference leaves model check logs where it runs.
        read -r cpu wall peak refCpu refWall refPeak ratio wallRatio < <("${timing[@]}" --out-b ref.txt "$work" \
            "${pin[@]}" ./tarnwick @job.bat --- "${pin[@]}" "$reference" -b ref.cir) || true
        refRun=$(sed -n 's/^Total analysis time (seconds) = //p' "$work/ref.txt" | head -1)
        refIters=$(sed -n 's/^Total iterations = //p' "$work/ref.txt" | head -1)
        # Its time points count the rejected ones too, as the program's do.
        refPoints=$(sed -n 's/^Transient timepoints = //p' "$work/ref.txt" | head -1)
        refReject=$(sed -n 's/^Rejected timepoints = //p' "$work/ref.txt" | head -1)
        # A deck the reference cannot read (the digital ring's primitives) ends
        # at once without an analysis: its time is no measure to divide by.
        [[ -n "$refRun" ]] || ratio=n/a wallRatio=n/a
    else
        read -r cpu wall peak _ < <("${timing[@]}" "$work" "${pin[@]}" ./tarnwick @job.bat) || true
    fi
    # Batch log row: name, switch, nodes, iterations, rejected, solutions, run
    # time. Found by the deck's name: the model checks' warnings may come first.
    row=$(grep -m1 "^$name\.ckt " "$work/job.DOC" || true)
    read -r _ _ _ iters reject solutions run <<< "$row" || true
    output=$(ls "$work"/data/"$name".?NO 2> /dev/null | head -1 || true)
    if [[ -n "$reference" ]]; then
        fine=$work/ref.txt
        if grep -qi '^\.TRAN' "$deck"; then
            fine=$work/fine.txt
            python3 "$top/bench/decks/reference_deck.py" --fine "$deck" "$work/fine.cir"
            (cd "$work" && "${pin[@]}" "$reference" -b fine.cir > fine.txt 2>&1) || true
            refDigits=$(python3 "$top/bench/decks/compare.py" "$work/ref.txt" "$fine")
        fi
        [[ -n "$output" ]] && digits=$(python3 "$top/bench/decks/compare.py" "$output" "$fine")
    fi
    printf '%-14s %8s %8s %8s %8s %7s %7s %9s | %8s %8s %8s %7s %7s %7s %9s | %6s %6s %6s %6s\n' \
        "$name" "$cpu" "$wall" "${run:--}" "${iters:--}" "$((${solutions:-0}))" "${reject:--}" "$peak" \
        "$refCpu" "$refWall" "${refRun:--}" "${refIters:--}" "${refPoints:--}" "${refReject:--}" "$refPeak" \
        "$ratio" "$wallRatio" "$digits" "$refDigits" |
        tee -a "$work/table.txt"
    # The key figures against the reference's: its CPU time halved, and the
    # digits its own default run agrees to with its fine run.
    if python3 -c "import sys; sys.exit(not ('$ratio' not in ('-', 'n/a') and float('$ratio') > 0.5))"; then
        slow+=("$name")
    fi
    if python3 -c "import sys; sys.exit(not ('$digits' not in ('-', 'n/a') and '$refDigits' not in ('-', 'n/a') and float('$digits') < float('$refDigits') - 0.5))"; then
        differs+=("$name")
    fi
    rm -f "$work"/data/"$name".?NO
done
# Families run at several sizes (ladder500 ladder2000 ...): time against size.
python3 "$top/bench/decks/scaling.py" < "$work/table.txt" | grep '^scaling' || true
if ((${#slow[@]} + ${#differs[@]} > 0)); then
    echo "check: above half the reference's CPU time: ${slow[*]:-none}; fewer digits than the reference's own: ${differs[*]:-none}"
    exit 1
fi
echo "check: every deck within half the reference's CPU time, its answers as close as the reference's own"
