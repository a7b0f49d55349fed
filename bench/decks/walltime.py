#!/usr/bin/env python3
"""Wall time of two commands run by turns, to the millisecond: the median of
REPEATS runs of each. Taking them by turns lets a drift of the machine's speed
(this kind of virtual machine changes it minute by minute) fall on both alike,
and the median drops a run that an unrelated process slowed.
Usage: walltime.py REPEATS DIR COMMAND_A... --- COMMAND_B...
Prints "median_a median_b" in seconds; the commands run in DIR with their
output discarded, and a command that fails still counts its time."""
import statistics
import subprocess
import sys
import time


def run(command, folder):
    start = time.perf_counter()
    subprocess.run(command, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - start


def main(argv):
    if len(argv) < 6 or "---" not in argv:
        sys.exit(__doc__)
    repeats, folder = int(argv[1]), argv[2]
    split = argv.index("---")
    first, second = argv[3:split], argv[split + 1:]
    if not first or not second or repeats < 1:
        sys.exit(__doc__)
    times_a, times_b = [], []
    for _ in range(repeats):
        times_a.append(run(first, folder))
        times_b.append(run(second, folder))
    print(f"{statistics.median(times_a):.3f} {statistics.median(times_b):.3f}")


if __name__ == "__main__":
    main(sys.argv)
