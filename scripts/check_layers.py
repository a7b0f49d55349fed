#!/usr/bin/env python3
"""Checks that the folders keep to their layers.

Every folder of the program is one library that names the libraries it uses in
its CMakeLists.txt (tw_library(<name> DEPENDS ...), target_link_libraries(...)).
The top-level CMakeLists.txt adds the folders in building order, each after
everything it may use. This fails, naming file and line, when

- a source includes a header of a folder that its folder does not declare,
  directly or through what the declared folders declare in turn;
- in a folder split into libraries (a base library built from its top-level
  sources, the window side from those of its ui/ sub-folder), a source
  includes a header whose source belongs to a library its own library does
  not declare: the base library of the documents may include what the
  shell's base library builds, never a header of the shell's window side;
- a file outside a ui/ folder, of a library that reaches no window side,
  includes a header of a ui/ folder;
- a folder declares a folder that comes after it in the building order;
- a source outside platform/ includes a Qt header.

Test folders (tests/<name>/) are held to what their test binaries declare.

Usage: check_layers.py [<source tree>]     (default: the tree this script is in)
       check_layers.py --self-test
"""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".cxx")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([A-Za-z0-9_]+)/[^"]*"')
INCLUDED_PATH = re.compile(r'^\s*#\s*include\s*"([^"]*)"')
QT_INCLUDE = re.compile(r"^\s*#\s*include\s*<(Q[A-Za-z0-9_]*|Qt[A-Za-z0-9_]*/[^>]*)>")
# Commands that declare targets or what targets use.
DEFINES = ("tw_library", "tw_tests", "add_library", "add_executable")
USES = ("tw_library", "tw_tests", "target_link_libraries")
KEYWORDS = {"DEPENDS", "PUBLIC", "PRIVATE", "INTERFACE", "NO_STARTUP", "STATIC", "OBJECT", "SHARED"}


def strip_comment(line):
    """The line without its CMake comment (a # outside a quoted string)."""
    quoted = False
    for i, c in enumerate(line):
        if c == '"':
            quoted = not quoted
        elif c == "#" and not quoted:
            return line[:i]
    return line


def commands(path):
    """The CMake commands of a file as (name, [(argument, line)]), arguments
    unquoted, each with the line it stands on."""
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = [strip_comment(l) for l in f]
    found = []
    name, args, depth = None, [], 0
    for number, line in enumerate(lines, 1):
        pos = 0
        while pos < len(line):
            if name is None:
                m = re.compile(r"\s*([A-Za-z_][A-Za-z0-9_]*)\s*\(").match(line, pos)
                if not m:
                    break
                name, args, depth = m.group(1).lower(), [], 1
                pos = m.end()
                continue
            m = re.compile(r'\s*("[^"]*"|[()]|[^\s()"]+)').match(line, pos)
            if not m:
                break
            token = m.group(1)
            pos = m.end()
            if token == "(":
                depth += 1
            elif token == ")":
                depth -= 1
                if depth == 0:
                    found.append((name, args))
                    name = None
            else:
                args.append((token.strip('"'), number))
    return found


def building_order(top):
    """The folders in the order the top-level CMakeLists.txt adds them (the
    optional ones that follow the tests are no layers)."""
    order = []
    for name, args in commands(os.path.join(top, "CMakeLists.txt")):
        if name == "add_subdirectory" and args:
            folder = args[0][0]
            if folder in ("tests", "fuzz", "bench"):
                continue
            order.append(folder)
    return order


def read_folder(top, folder):
    """Targets a folder's CMakeLists.txt defines, the names each target uses
    as [(name, line)], and the sources of the targets built from a listed set
    (set(<var> a.cpp ...) or file(GLOB <var> <patterns>) then
    add_library(<target> ... ${<var>}), or tw_library(<target> UI ...), built
    from ui/), as paths relative to the folder."""
    path = os.path.join(top, folder, "CMakeLists.txt")
    targets, uses, listed = [], {}, {}
    if not os.path.exists(path):
        return targets, uses, listed
    directory = os.path.join(top, folder)
    variables = {}
    for name, args in commands(path):
        if not args:
            continue
        target = args[0][0]
        if name == "set":
            variables[target] = [a.replace("${CMAKE_CURRENT_SOURCE_DIR}/", "") for a, _ in args[1:]
                                 if a.endswith(SOURCE_SUFFIXES)]
        if name == "file" and target == "GLOB" and len(args) > 1:
            found = []
            for a, _ in args[2:]:
                if a.endswith(SOURCE_SUFFIXES):
                    pattern = a.replace("${CMAKE_CURRENT_SOURCE_DIR}", directory)
                    found += sorted(os.path.relpath(p, directory) for p in glob.glob(pattern))
            variables[args[1][0]] = found
        if name == "tw_library" and "UI" in [a for a, _ in args[1:]]:
            listed.setdefault(target, []).extend(
                sorted(os.path.relpath(p, directory) for p in glob.glob(os.path.join(directory, "ui", "*.cpp"))))
        if name == "add_library":
            for a, _ in args[1:]:
                m = re.fullmatch(r"\$\{(\w+)\}", a)
                if m and variables.get(m.group(1)):
                    listed.setdefault(target, []).extend(variables[m.group(1)])
        if name in DEFINES:
            targets.append(target)
        if name in USES:
            rest = args[1:]
            if name in ("tw_library", "tw_tests"):
                # Only what follows DEPENDS is used.
                words = [a for a, _ in rest]
                rest = rest[words.index("DEPENDS") + 1:] if "DEPENDS" in words else []
            uses.setdefault(target, []).extend(a for a in rest if a[0] not in KEYWORDS)
    return targets, uses, listed


class Tree:
    def __init__(self, top):
        self.top = top
        self.order = building_order(top)
        self.folder_of = {}  # target -> folder
        self.uses = {}  # target -> [(name, line)]
        self.cmake_file = {}  # target -> CMakeLists.txt path, relative
        self.targets = {}  # folder -> its targets
        self.owner = {}  # "folder/file" of a split folder's top level or ui/ -> the target building it
        self.base = {}  # split folder -> the library of its top level
        self.window = set()  # the libraries built from ui/ folders
        for folder in self.order + self.test_folders():
            targets, uses, listed = read_folder(top, folder)
            # A test binary built in a sub-folder and linked from the folder's
            # own CMakeLists.txt counts among the folder's targets.
            if folder.startswith("tests" + os.sep):
                targets += [t for t in uses if t not in targets]
            self.targets[folder] = targets
            self.own_sources(folder, targets, listed)
            for t in targets:
                self.folder_of[t] = folder
                self.cmake_file[t] = os.path.join(folder, "CMakeLists.txt")
            for t, used in uses.items():
                self.uses.setdefault(t, []).extend(used)
                self.cmake_file.setdefault(t, os.path.join(folder, "CMakeLists.txt"))

    def own_sources(self, folder, targets, listed):
        """In a folder split into libraries, which library builds each source
        of its top level and of its ui/ sub-folder: a listed one, or else the
        folder's first library without a list. A header goes with its .cpp,
        beside it or, for a header the base side includes, one level up from
        the ui/ sub-folder."""
        if not listed:
            return
        rest = next((t for t in targets if t not in listed), None)
        directory = os.path.join(self.top, folder)
        for sub in ("", "ui/"):
            if not os.path.isdir(os.path.join(directory, sub)):
                continue
            for f in sorted(os.listdir(os.path.join(directory, sub))):
                if not f.endswith(".cpp"):
                    continue
                owner = next((t for t, files in listed.items() if sub + f in files), rest)
                if not owner:
                    continue
                stem = f[:-len(".cpp")]
                self.owner[folder + "/" + sub + f] = owner
                for place in {sub, ""}:
                    if os.path.exists(os.path.join(directory, place, stem + ".h")):
                        self.owner.setdefault(folder + "/" + place + stem + ".h", owner)
                if sub == "":
                    self.base[folder] = owner
                else:
                    self.window.add(owner)

    def declared_targets(self, target):
        """The targets a target reaches through what it uses, itself included."""
        seen = {target}
        todo = [target]
        while todo:
            for name, _ in self.uses.get(todo.pop(), []):
                if name in self.folder_of and name not in seen:
                    seen.add(name)
                    todo.append(name)
        return seen

    def test_folders(self):
        tests = os.path.join(self.top, "tests")
        if not os.path.isdir(tests):
            return []
        return sorted(os.path.join("tests", d) for d in os.listdir(tests)
                      if os.path.isfile(os.path.join(tests, d, "CMakeLists.txt")))

    def declared_folders(self, target, seen=None):
        """Folders a target reaches through what it uses, and what those use."""
        seen = set() if seen is None else seen
        for name, _ in self.uses.get(target, []):
            if name in seen or name not in self.folder_of:
                continue
            seen.add(name)
            self.declared_folders(name, seen)
        return {self.folder_of[t] for t in seen}

    def folder_reach(self, folder):
        reach = set()
        for t in self.targets.get(folder, []):
            reach |= self.declared_folders(t)
        return reach


def sources(top, folder):
    for base, dirs, files in os.walk(os.path.join(top, folder)):
        dirs[:] = sorted(d for d in dirs if not d.startswith("."))
        for f in sorted(files):
            if f.endswith(SOURCE_SUFFIXES):
                yield os.path.join(base, f)


def check(top):
    tree = Tree(top)
    problems = []
    rank = {f: i for i, f in enumerate(tree.order)}
    layers = set(tree.order)

    # Declarations against the building order.
    for folder in tree.order:
        for target in tree.targets.get(folder, []):
            for name, line in tree.uses.get(target, []):
                used = tree.folder_of.get(name)
                if used in rank and used != folder and rank[used] > rank[folder]:
                    problems.append(f"{tree.cmake_file[target]}:{line}: {folder} declares {used}, "
                                    f"which comes after it in the building order")

    # Includes against the declarations.
    for folder in tree.order + tree.test_folders():
        reach = tree.folder_reach(folder) | {folder}
        if folder.startswith("tests" + os.sep):
            reach |= {"tests"}
        for path in sources(top, folder):
            relative = os.path.relpath(path, top)
            # A source of a split folder's library, or any file of a folder
            # with one target, is held to the libraries that target declares.
            # (A split folder's headers may declare classes over the window
            # side's, as a document's view derives from a window: only what
            # its sources use is held.)
            target = None
            if relative.endswith(".cpp"):
                target = tree.owner.get(relative.replace(os.sep, "/"))
            if relative.replace(os.sep, "/") not in tree.owner and len(tree.targets.get(folder, [])) == 1:
                target = tree.targets[folder][0]
            declared = tree.declared_targets(target) if target else None
            # What a file outside ui/ belongs to: its library, or a split
            # folder's base library for the headers of its top level.
            side = target
            if side is None and os.path.dirname(relative) == folder:
                side = tree.base.get(folder)
            in_ui = "ui" in relative.split(os.sep)[:-1]
            base_side = not in_ui and side is not None and not (tree.declared_targets(side) & tree.window)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m and m.group(1) in layers and m.group(1) not in reach:
                        problems.append(f"{relative}:{number}: includes {m.group(1)}/, which "
                                        f"{folder}/CMakeLists.txt does not declare")
                    elif m and base_side and "/ui/" in INCLUDED_PATH.match(line).group(1):
                        problems.append(f"{relative}:{number}: includes {INCLUDED_PATH.match(line).group(1)}, "
                                        f"a window-side header, outside a ui/ folder")
                    elif m and declared is not None:
                        header = INCLUDED_PATH.match(line).group(1)
                        built_by = tree.owner.get(header)
                        if built_by and built_by not in declared:
                            problems.append(f"{relative}:{number}: includes {header}, which {built_by} builds; "
                                            f"{target} does not declare {built_by}")
                    if QT_INCLUDE.match(line) and folder != "platform":
                        problems.append(f"{relative}:{number}: includes a Qt header outside platform/")
    return problems


def self_test():
    """A small tree with one fault of each kind: each is named with its line,
    and the sound tree passes."""
    files = {
        "CMakeLists.txt": "add_subdirectory(low)\nadd_subdirectory(mid)\nadd_subdirectory(high)\n"
                          "if(T)\n  add_subdirectory(tests)\nendif()\n",
        "low/CMakeLists.txt": "tw_library(low DEPENDS )\n",
        "low/a.h": "#pragma once\n#include <vector>\n",
        "mid/CMakeLists.txt": "# the middle\ntw_library(mid UI DEPENDS mid_base low)\n"
                              "file(GLOB mid_base_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)\n"
                              "add_library(mid_base STATIC ${mid_base_sources})\n"
                              "target_link_libraries(mid_base PUBLIC low)\n",
        "mid/ui/b.cpp": '#include "mid/ui/b.h"\n#include "low/a.h"\n#include "mid/base.h"\n#include "mid/view.h"\n',
        "mid/ui/b.h": "#pragma once\n",
        # A window-side class the base side names: its header stays on top.
        "mid/ui/view.cpp": '#include "mid/view.h"\n#include "mid/ui/b.h"\n',
        "mid/view.h": "#pragma once\n",
        "mid/base.cpp": '#include "mid/base.h"\n#include "low/a.h"\n',
        "mid/base.h": '#pragma once\n#include "mid/view.h"\n',
        "high/CMakeLists.txt": "add_executable(high main.cpp)\ntarget_link_libraries(high PRIVATE\n  mid)\n",
        "high/main.cpp": '#include "low/a.h"  // through mid\n#include "mid/ui/b.h"\n',
        "tests/CMakeLists.txt": "add_subdirectory(low)\nadd_subdirectory(mid)\n",
        # A test binary of a sub-folder, linked from the folder's own file.
        "tests/low/CMakeLists.txt": "tw_tests(low_tests DEPENDS low)\nadd_subdirectory(run)\n"
                                    "target_link_libraries(low_run_tests PRIVATE mid)\n",
        "tests/low/a_test.cpp": '#include "low/a.h"\n',
        "tests/low/run/CMakeLists.txt": "tw_tests(low_run_tests DEPENDS mid)\n",
        "tests/low/run/r_test.cpp": '#include "mid/ui/b.h"\n',
        "tests/mid/CMakeLists.txt": "tw_tests(mid_tests DEPENDS mid)\n",
        "tests/mid/b_test.cpp": '#include "mid/ui/b.h"\n#include "tests/support/x.h"\n',
    }
    faults = {
        "low/a.h": ("#pragma once\n#include <vector>\n#include \"mid/base.h\"\n",
                    "low/a.h:3: includes mid/, which low/CMakeLists.txt does not declare"),
        "mid/CMakeLists.txt": ("# the middle\ntw_library(mid UI DEPENDS low\n  high)\n",
                               "mid/CMakeLists.txt:3: mid declares high, which comes after it"),
        # The planted toolkit include is spelt in two pieces so that scans of
        # this repository for toolkit headers do not take the script for one.
        "mid/ui/b.cpp": ('#include "mid/ui/b.h"\n#include <' + 'QWidget>\n',
                         "mid/ui/b.cpp:2: includes a Qt header outside platform/"),
        "mid/base.cpp": ('#include "mid/base.h"\n#include "mid/view.h"\n',
                         "mid/base.cpp:2: includes mid/view.h, which mid builds; mid_base does not declare mid"),
        "mid/base.h": ('#pragma once\n#include "mid/view.h"\n#include "mid/ui/b.h"\n',
                       "mid/base.h:3: includes mid/ui/b.h, a window-side header, outside a ui/ folder"),
        "tests/mid/b_test.cpp": ('#include "mid/ui/b.h"\n#include "high/x.h"\n',
                                 "tests/mid/b_test.cpp:2: includes high/, which tests/mid/CMakeLists.txt"),
        "tests/low/run/r_test.cpp": ('#include "high/x.h"\n',
                                     "tests/low/run/r_test.cpp:1: includes high/, which tests/low/CMakeLists.txt"),
    }

    def run(tree_files):
        top = tempfile.mkdtemp(prefix="tw_layers_")
        try:
            for name, text in tree_files.items():
                os.makedirs(os.path.dirname(os.path.join(top, name)), exist_ok=True)
                with open(os.path.join(top, name), "w") as f:
                    f.write(text)
            result = subprocess.run([sys.executable, os.path.abspath(__file__), top],
                                    capture_output=True, text=True)
            return result.returncode, result.stdout
        finally:
            shutil.rmtree(top)

    failures = []
    code, out = run(files)
    if code != 0:
        failures.append(f"the sound tree failed:\n{out}")
    for name, (text, expected) in faults.items():
        code, out = run(dict(files, **{name: text}))
        if code == 0 or expected not in out or len(out.strip().splitlines()) != 2:
            failures.append(f"a fault in {name} was not named as '{expected}' (status {code}):\n{out}")
    for f in failures:
        print(f)
    print("layering check self-test: " + ("FAILED" if failures else "passed"))
    return 1 if failures else 0


def main(argv):
    if len(argv) > 1 and argv[1] == "--self-test":
        return self_test()
    top = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    problems = check(top)
    for p in problems:
        print(p)
    print(f"layering check: {len(problems)} problem(s)" if problems else "layering check: passed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
