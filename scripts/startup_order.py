#!/usr/bin/env python3
"""Writes the order in which the linker lays out the program's functions.

A batch run of a small deck is mostly start-up, and start-up calls code from
nearly every part of the program once: laid out as the compiler emits it, the
functions it runs are spread over the whole text segment, so that every 64 KB
of it costs a page fault (some tens of microseconds on a virtual machine). The
release build links the functions a run uses next to each other, in the order
this script writes; and the objects that the loader writes to (type
information, tables of virtual functions) next to each other, so that loading
writes to a few pages of them rather than to nearly every one.

It runs the program under callgrind on a trivial deck and on the given decks,
each the way scripts/bench.sh runs them, and lists the functions of the
program that ran: first those every run used, then the rest. A function that
is no longer there is skipped by the linker, so a stale list costs only speed;
run this again after large changes.

Usage: scripts/startup_order.py <release tarnwick binary> <output file> [deck ...]
(decks: see bench/decks/make_decks.py; default: bridge bjtac ladder500)
"""
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile


def executed_functions(profile, program):
    """The mangled names of the functions of `program` that ran."""
    names, objects, current, ran = {}, {}, None, set()
    with open(profile, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            line = line.rstrip("\n")
            match = re.match(r"^(ob|cob)=\((\d+)\)(?: (.*))?$", line)
            if match:
                if match.group(3):
                    objects[match.group(2)] = match.group(3)
                if match.group(1) == "ob":
                    current = objects.get(match.group(2))
                continue
            match = re.match(r"^(fn|cfn)=\((\d+)\)(?: (.*))?$", line)
            if match:
                if match.group(3):
                    names[match.group(2)] = match.group(3)
                if match.group(1) == "fn" and current == program:
                    ran.add(match.group(2))
    result = set()
    for key in ran:
        name = re.sub(r"'\d+$", "", names[key])  # callgrind's marks of recursion
        if not name.startswith("0x") and " " not in name:
            result.add(name)
    return result


def relocated_data(binary):
    """The program's read-only-after-loading objects (type information, tables
    of virtual functions) that the loader has to write: laid out together,
    loading writes to a few pages of them instead of to nearly all."""
    sections = subprocess.run(["readelf", "-SW", binary], capture_output=True, text=True, check=True).stdout
    start = end = None
    for line in sections.splitlines():
        fields = line.replace("[ ", "[").split()
        if len(fields) > 4 and fields[1] == ".data.rel.ro":
            start = int(fields[3], 16)
            end = start + int(fields[5], 16)
    if start is None:
        return []
    relocations = subprocess.run(["readelf", "-rW", binary], capture_output=True, text=True, check=True).stdout
    places = sorted(int(line.split()[0], 16) for line in relocations.splitlines()
                    if "R_X86_64_64" in line and start <= int(line.split()[0], 16) < end)
    symbols = []
    for line in subprocess.run(["nm", "-S", "--defined-only", binary], capture_output=True, text=True,
                               check=True).stdout.splitlines():
        fields = line.split()
        if len(fields) == 4 and start <= int(fields[0], 16) < end:
            symbols.append((int(fields[0], 16), int(fields[1], 16), fields[3]))
    symbols.sort()
    result, i = [], 0
    for address, size, name in symbols:
        while i < len(places) and places[i] < address:
            i += 1
        if i < len(places) and places[i] < address + size:
            result.append(name)
    return sorted(set(result))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    binary, output = os.path.abspath(sys.argv[1]), sys.argv[2]
    decks = sys.argv[3:] or ["bridge", "bjtac", "ladder500"]
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    work = tempfile.mkdtemp()
    try:
        program = os.path.join(work, "tarnwick")
        shutil.copy(binary, program)
        # A first start, and anything but a batch of text jobs, is the window program's.
        shutil.copy(binary + "-gui", program + "-gui")
        shutil.copytree(os.path.join(top, "data"), os.path.join(work, "data"))
        os.symlink(os.path.join(work, "data", "library"), os.path.join(work, "library"))
        subprocess.run([sys.executable, os.path.join(top, "bench", "decks", "make_decks.py"),
                        os.path.join(work, "decks"), *decks], check=True, stdout=subprocess.DEVNULL)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        with open(os.path.join(work, "t.ckt"), "w") as deck:
            deck.write("trivial\nV1 1 0 1\nR1 1 0 1K\n.TRAN 1N 10N\n.END\n")
        # The first run writes the settings file, as a user's first run does; it
        # is the window program's, so it is not profiled.
        subprocess.run(["./tarnwick", "t.ckt", "/T"], cwd=work, env=env, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(os.path.join(work, "t.bat"), "w") as batch:
            batch.write("t.ckt /T\n")
        runs = [["./tarnwick", "@t.bat"]]
        for name in decks:
            with open(os.path.join(work, "decks", name + ".ckt")) as deck:
                switch = "/A" if re.search(r"^\.AC", deck.read(), re.I | re.M) else "/T"
            with open(os.path.join(work, name + ".bat"), "w") as batch:
                batch.write(f"decks/{name}.ckt {switch}\n")
            runs.append(["./tarnwick", "@" + name + ".bat"])
        counts = collections.Counter()
        for i, run in enumerate(runs):
            profile = os.path.join(work, f"run{i}.out")
            subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no", "--callgrind-out-file=" + profile,
                            *run], cwd=work, env=env, check=False,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            counts.update(executed_functions(profile, program))
        ordered = sorted(counts, key=lambda name: (-counts[name], name)) + relocated_data(binary)
        with open(output + ".tmp", "w") as out:
            out.write("".join(name + "\n" for name in ordered))
            out.flush()
            os.fsync(out.fileno())
        os.replace(output + ".tmp", output)
        print(f"{len(counts)} functions ({sum(1 for n in counts if counts[n] == len(runs))} in every run), {len(ordered) - len(counts)} objects")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
