#!/usr/bin/env python3
"""Checks that every read of a file goes through the input gate.

core/textinput.cpp opens files for reading without blocking on a FIFO, and
refuses devices, sockets, folders and files past the size bound before a byte
is read. A read that opens a file any other way (fopen for reading,
std::ifstream, open() with O_RDONLY, a toolkit's own file loader) bypasses it:
a FIFO in the file's place then hangs the program, a device is read without
end. This fails, naming file and line, for each such open in the program's
sources, except the few listed below with the reason they may.

Usage: check_input_gate.py [<source tree>]     (default: the tree this script is in)
       check_input_gate.py --self-test
"""

import os
import re
import sys
import tempfile

# Folders whose sources are not the program's: tests, fuzz harnesses,
# benchmarks and the build tools that make shipped data at build time.
SKIPPED_FOLDERS = {"tests", "fuzz", "bench", "build", "tools", "scripts", ".git", "cmake"}
SOURCE_SUFFIXES = (".cpp", ".h")

# (file, text on the line, why it may open the file itself)
ALLOWED = [
    ("core/textinput.cpp", "::open(path, O_RDONLY", "the gate itself"),
    ("core/filestream.cpp", "open(temporary, O_RDONLY", "a temporary file this process wrote"),
    ("core/filestream.cpp", "open(first, O_RDONLY", "comparing a written temporary file with its regular target"),
    ("core/filestream.cpp", "open(second, O_RDONLY", "comparing a written temporary file with its regular target"),
    ("core/filestream.cpp", "open(target, O_RDONLY", "holding a replaced regular file open across its rename"),
    ("core/filestream.cpp", "return fopen(path, mode);", "OpenSharedWrite and OpenSharedUpdate: writing modes"),
    ("core/filestream.cpp", "? fopen(path, mode) : nullptr;", "BinaryFile::Open's writing modes (reads took the gate)"),
    ("core/textfile.cpp", "stream = fopen(filePath, runTime);", "TextFile's writing modes (reads took the gate)"),
    ("document/cirio.cpp", "open(temporary, O_RDONLY", "a temporary file this process wrote"),
    ("document/cirio.cpp", "open(source, O_RDONLY", "copying a regular file the save checked"),
    ("plots/store.cpp", 'fopen("/proc/meminfo"', "the system's own memory figures"),
]

FOPEN = re.compile(r"\bfopen\s*\(([^;]*)")
MODE = re.compile(r'"([rwa][bt+]*)"')
IFSTREAM = re.compile(r"\b(?:std::)?(?:w?ifstream|basic_ifstream)\b")
READ_OPEN = re.compile(r"\bopen\s*\([^;]*O_RDONLY")
QT_LOADER = re.compile(r"\.load\s*\(\s*QString::fromStdString")


def strip_comment(line):
    at = line.find("//")
    return line if at < 0 else line[:at]


def raw_reads(path, text):
    """(line number, line) of each open for reading that bypasses the gate."""
    found = []
    for number, line in enumerate(text.splitlines(), 1):
        code = strip_comment(line)
        hit = False
        match = FOPEN.search(code)
        if match:
            mode = MODE.search(match.group(1))
            # A literal mode that writes is no read; a mode not written out may be one.
            hit = mode is None or (mode.group(1).startswith("r") and "+" not in mode.group(1))
        hit = hit or bool(IFSTREAM.search(code) or READ_OPEN.search(code) or QT_LOADER.search(code))
        if hit:
            found.append((number, line.strip()))
    return found


def check(tree):
    failures = []
    for folder, subfolders, files in os.walk(tree):
        subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED_FOLDERS and not d.startswith("build"))
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, tree).replace(os.sep, "/")
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for number, line in raw_reads(relative, text):
                if any(relative == file and snippet in line for file, snippet, _ in ALLOWED):
                    continue
                failures.append(f"{relative}:{number}: opens a file for reading past the input gate "
                                 f"(use OpenInputFile, ReadInputFile or InputFileStream): {line}")
    return failures


def self_test():
    """Plants each kind of raw read in a small tree, with writes and gated
    reads beside them that must pass; true when exactly the planted ones are named."""
    planted = {
        "shell/a.cpp": ['FILE* f = std::fopen(path, "rb");', 'FILE* g = fopen(name.c_str(), mode);'],
        "text/b.cpp": ["std::ifstream in(path, std::ios::binary);", "if (std::ifstream(path).good()) {}"],
        "models/c.cpp": ["int fd = open(path, O_RDONLY | O_CLOEXEC);"],
        "platform/ui/d.cpp": ["loaded.load(QString::fromStdString(path));"],
    }
    passing = {
        "shell/e.cpp": ['FILE* f = std::fopen(path, "wb");', "OpenInputFile(path, &f);",
                        "// std::ifstream would wait on a FIFO", 'FILE* a = fopen(path, "a+");'],
        "tests/f.cpp": ['FILE* f = fopen(path, "rb");'],
        "plots/store.cpp": ['FILE* file = fopen("/proc/meminfo", "r");'],
    }
    with tempfile.TemporaryDirectory() as tree:
        for files in (planted, passing):
            for name, lines in files.items():
                os.makedirs(os.path.join(tree, os.path.dirname(name)), exist_ok=True)
                with open(os.path.join(tree, name), "w") as f:
                    f.write("\n".join(lines) + "\n")
        named = {(f.split(":")[0], int(f.split(":")[1])) for f in check(tree)}
    expected = {(name, n) for name, lines in planted.items() for n in range(1, len(lines) + 1)}
    for missing in sorted(expected - named):
        print(f"self-test: the planted read {missing} was not named")
    for extra in sorted(named - expected):
        print(f"self-test: {extra} was named but is no raw read")
    return named == expected


def main(argv):
    if len(argv) > 1 and argv[1] == "--self-test":
        ok = self_test()
        print("self-test passed" if ok else "self-test failed")
        return 0 if ok else 1
    tree = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    failures = check(tree)
    for failure in failures:
        print(failure)
    if failures:
        print(f"{len(failures)} read(s) past the input gate")
        return 1
    print("every read goes through the input gate")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
