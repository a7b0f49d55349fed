#!/usr/bin/env python3
"""CPU time (user + system) and wall time of two commands run by turns, in
pairs: A, B, A, B, ... Each run's figures are those the kernel gives for the
whole child process when it is reaped (wait4), threads and the children it
waited for included, so a program that starts another in its place or beside
it is charged for all of it. On a shared machine wall time measures the
scheduler as much as the program; CPU time does not, and taking the runs by
turns lets a drift of the machine's speed fall on both alike. The medians drop
a run that something unrelated slowed.

Usage: cputime.py [--pairs N] [--long-pairs M] [--short S] [--out-a FILE]
                  [--out-b FILE] DIR COMMAND_A... [--- COMMAND_B...]
       cputime.py --self-test
Runs one pair; when both runs took under S seconds of CPU (2), runs N pairs in
all (5), otherwise M (3). The commands run in DIR; their standard output and
error go to the files named (the last run's kept; relative to DIR) or are
discarded, and a command that fails still counts its time. Prints one line:
"cpu_a wall_a peak_a cpu_b wall_b peak_b cpu_ratio wall_ratio": medians in
seconds to the millisecond, peak resident memory in KB, and the ratios A / B;
without COMMAND_B its figures and the ratios are "-"."""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def run(command, folder, output):
    """CPU seconds, wall seconds and peak resident KB of one run of command."""
    sink = open(os.path.join(folder, output), "wb") if output else subprocess.DEVNULL
    # A child's peak memory starts from that of the process it was started
    # from (this one's, some 15 MB), so the command runs under /usr/bin/time,
    # which reports its child's from its own small start. Its own CPU time, a
    # fraction of a millisecond, falls on both commands alike.
    with tempfile.NamedTemporaryFile("r", suffix=".peak") as peak:
        try:
            start = time.perf_counter()
            child = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak.name] + command, cwd=folder,
                                     stdout=sink, stderr=subprocess.STDOUT if output else sink)
            _, status, usage = os.wait4(child.pid, 0)
            wall = time.perf_counter() - start
            child.returncode = os.waitstatus_to_exitcode(status)
        finally:
            if output:
                sink.close()
        lines = peak.read().split()
    return usage.ru_utime + usage.ru_stime, wall, int(lines[-1]) if lines and lines[-1].isdigit() else 0


def ratio(a, b):
    r = a / max(b, 0.0005)
    return f"{r:.3f}" if r < 0.1 else f"{r:.2f}"


def measure(folder, first, second, pairs, long_pairs, short, out_a=None, out_b=None):
    """The medians of both commands and their ratios, as the line printed."""
    runs_a, runs_b = [], []
    total = None
    while total is None or len(runs_a) < total:
        runs_a.append(run(first, folder, out_a))
        if second:
            runs_b.append(run(second, folder, out_b))
        if total is None:
            cpus = [runs_a[0][0]] + ([runs_b[0][0]] if runs_b else [])
            total = pairs if max(cpus) < short else long_pairs
    fields = []
    for runs in (runs_a, runs_b):
        if not runs:
            fields += ["-", "-", "-"]
            continue
        fields += [f"{statistics.median(r[0] for r in runs):.3f}", f"{statistics.median(r[1] for r in runs):.3f}",
                   str(int(statistics.median(r[2] for r in runs)))]
    if runs_b:
        fields += [ratio(float(fields[0]), float(fields[3])), ratio(float(fields[1]), float(fields[4]))]
    else:
        fields += ["-", "-"]
    return " ".join(fields)


def self_test():
    """A command whose grandchildren spin for CPU against one that sleeps: the
    spinning is counted however deep it runs, the sleep is not, the wall time
    still shows the sleep, and each peak memory is the command's own."""
    spin = f"{sys.executable} -c \"import time\nend = time.process_time() + 0.1\nwhile time.process_time() < end: pass\""
    with tempfile.TemporaryDirectory() as folder:
        line = measure(folder, ["sh", "-c", f"{spin}; {spin}; echo done"], ["sleep", "0.3"], 2, 1, 10.0,
                       out_a="a.txt")
        fields = line.split()
        cpu_a, wall_a, cpu_b, wall_b = float(fields[0]), float(fields[1]), float(fields[3]), float(fields[4])
        problems = []
        if len(fields) != 8:
            problems.append(f"{len(fields)} fields")
        if not 0.19 <= cpu_a <= wall_a + 0.01:
            problems.append(f"spinning children counted as {cpu_a} s of CPU in {wall_a} s")
        if cpu_b > 0.05 or wall_b < 0.3:
            problems.append(f"a sleep of 0.3 s counted as {cpu_b} s of CPU in {wall_b} s")
        # A sleep's peak memory is its own, not that of the process timing it.
        if not 0 < int(fields[5]) < 8000:
            problems.append(f"a sleep's peak memory {fields[5]} KB")
        if float(fields[6]) < 4:
            problems.append(f"CPU ratio {fields[6]}")
        with open(os.path.join(folder, "a.txt")) as out:
            if out.read() != "done\n":
                problems.append("the last run's output was not kept")
        # One command alone: the other's figures and the ratios are dashes; a
        # run over the short limit takes the long count of pairs.
        alone = measure(folder, ["sh", "-c", spin], None, 3, 1, 0.01).split()
        if alone[3:] != ["-"] * 5 or float(alone[0]) < 0.09:
            problems.append(f"one command alone: {alone}")
    if problems:
        sys.exit("cputime.py self-test: " + "; ".join(problems) + f" ({line})")
    print("cputime.py self-test: passed")


def main(argv):
    if argv[1:] == ["--self-test"]:
        self_test()
        return
    options = {"--pairs": 5, "--long-pairs": 3, "--short": 2.0, "--out-a": None, "--out-b": None}
    args = argv[1:]
    try:
        while args and args[0] in options:
            kind = type(options[args[0]]) if options[args[0]] is not None else str
            options[args[0]] = kind(args[1])
            args = args[2:]
    except (IndexError, ValueError):
        sys.exit(__doc__)
    if len(args) < 2:
        sys.exit(__doc__)
    folder, rest = args[0], args[1:]
    first, second = (rest[:rest.index("---")], rest[rest.index("---") + 1:]) if "---" in rest else (rest, [])
    if not first or ("---" in rest and not second) or options["--pairs"] < 1 or options["--long-pairs"] < 1:
        sys.exit(__doc__)
    print(measure(folder, first, second, options["--pairs"], options["--long-pairs"], options["--short"],
                  options["--out-a"], options["--out-b"]))


if __name__ == "__main__":
    main(sys.argv)
