#!/usr/bin/env python3
"""Runs one golden deck through the batch program and compares named values of
its numeric output files with the figures its comment lines give.

A check line of a deck reads

    * check: <EXT> [temp=<T>] [run=<N>] <column> at <x> = <value> <tolerance>...

<EXT> is the numeric output file's extension (TNO, ANO, DNO), which also picks
the analysis switch the program is run with (/T, /A, /D). The value is read
from the printed table that has <column>, printed in the section of
temperature <T> (any when not given), the <N>th such table in the file (1 when
not given: a check that could read more than one table must say which), on the
row whose first column is <x>. With "at op" the value is one the operating point
tables print: V(<node>) from the node voltages, <row>(<instance>) from a device
table (ID(M1), Ir(R1)), <N> then counting the operating points printed at that
temperature (one per run). A tolerance is rel=<r> and/or abs=<a>: the value
passes when |got - value| <= a + r*|value|.

usage: check_golden.py <tarnwick binary> <source tree> <deck> [scratch folder]
       check_golden.py --self-test
"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

SWITCHES = {"TNO": "/T", "ANO": "/A", "DNO": "/D"}
SUFFIXES = [("MEG", 1e6), ("MIL", 25.4e-6), ("F", 1e-15), ("P", 1e-12), ("N", 1e-9), ("U", 1e-6),
            ("M", 1e-3), ("K", 1e3), ("G", 1e9), ("T", 1e12)]


def number(text):
    """The value of a printed number (scientific or with a scale suffix), else None."""
    try:
        return float(text)
    except ValueError:
        pass
    upper = text.upper()
    for suffix, scale in SUFFIXES:
        if upper.endswith(suffix):
            try:
                return float(upper[: -len(suffix)]) * scale
            except ValueError:
                return None
    return None


class Table:
    def __init__(self, temp, columns, rows):
        self.temp = temp
        self.columns = columns
        self.rows = rows


class OperatingPoint:
    """The operating point tables of one run: node voltages as V(<node>),
    device values as <row>(<instance>)."""

    def __init__(self, temp):
        self.temp = temp
        self.values = {}


def read_operating_point(lines, i, point):
    """Reads the node voltages or the device table starting at line i into
    point: the line after them."""
    if lines[i].startswith("DC Operating Point Voltages"):
        i += 2
        if i < len(lines) and lines[i].split()[:2] == ["Node", "Voltage"]:
            i += 1
        while i < len(lines) and lines[i].strip():
            words = lines[i].split()
            for name, value in zip(words[0::2], words[1::2]):
                if number(value) is not None:
                    point.values["V(%s)" % name] = number(value)
            i += 1
        return i
    instances = lines[i].split()[1:]
    i += 1
    while i < len(lines) and not lines[i].startswith(("=", "Instance:", "Temperature=", "***")):
        words = lines[i].split()
        values = [number(w) for w in words[1:]]
        if len(words) == len(instances) + 1 and all(v is not None for v in values):
            for instance, value in zip(instances, values):
                point.values["%s(%s)" % (words[0], instance)] = value
        # Two blank lines end the table (one parts its groups of rows).
        if not words and i + 1 < len(lines) and not lines[i + 1].strip():
            break
        i += 1
    return i


def read_tables(text, points=None):
    """Every printed curve table of a numeric output file, in file order, each
    with the temperature of the section it is printed in; the operating points
    go to the list `points` when given."""
    lines = text.splitlines()
    tables = []
    temp = None
    point = None
    i = 0
    while i < len(lines):
        line = lines[i]
        # A stepped run names its step after the temperature.
        m = re.match(r"^Temperature=(\S+)(?:\s+Stepping\s.*)?\s*$", line)
        if m:
            temp = number(m.group(1))
            point = OperatingPoint(temp)
            if points is not None:
                points.append(point)
            i += 1
            continue
        if point is not None and (line.startswith("DC Operating Point Voltages") or line.startswith("Instance:")):
            i = read_operating_point(lines, i, point)
            continue
        words = line.split()
        if not words or any(number(w) is not None for w in words):
            i += 1
            continue
        j = i + 1
        # The units line under the names: units in brackets, or blanks where none.
        if j < len(lines) and lines[j] != "" and all(w.startswith("(") for w in lines[j].split()):
            j += 1
        rows = []
        while j < len(lines):
            values = [number(w) for w in lines[j].split()]
            if len(values) != len(words) or any(v is None for v in values):
                break
            rows.append(values)
            j += 1
        if rows:
            tables.append(Table(temp, words, rows))
            i = j
        else:
            i += 1
    return tables


CHECK = re.compile(r"^\*\s*check:\s*(\w+)\s+(.*?)\s*$")


def parse_check(text):
    """A check line's parts: extension, options, column, x, value and tolerances."""
    m = CHECK.match(text)
    if not m:
        return None
    ext, rest = m.group(1).upper(), m.group(2)
    m = re.match(r"^((?:\w+=\S+\s+)*)(\S+)\s+at\s+(\S+)\s*=\s*(\S+)((?:\s+\w+=\S+)+)$", rest)
    if not m:
        raise ValueError("unreadable check line: " + text)
    options = dict(w.split("=", 1) for w in m.group(1).split())
    tolerances = dict(w.split("=", 1) for w in m.group(5).split())
    unknown = (set(options) - {"temp", "run"}) | (set(tolerances) - {"rel", "abs"})
    at_op = m.group(3).lower() == "op"
    if unknown or ext not in SWITCHES or (number(m.group(3)) is None and not at_op) or number(m.group(4)) is None:
        raise ValueError("unreadable check line: " + text)
    return {
        "ext": ext,
        "temp": float(options["temp"]) if "temp" in options else None,
        "run": int(options["run"]) if "run" in options else None,
        "column": m.group(2),
        "x": None if at_op else number(m.group(3)),
        "value": number(m.group(4)),
        "rel": float(tolerances.get("rel", 0.0)),
        "abs": float(tolerances.get("abs", 0.0)),
    }


def compare(check, where, got):
    allowed = check["abs"] + check["rel"] * abs(check["value"])
    if abs(got - check["value"]) > allowed:
        return "%s: got %.10g, expected %.10g within %g" % (where, got, check["value"], allowed)
    return None


def at_temperature(check, temp):
    return check["temp"] is None or (temp is not None and math.isclose(temp, check["temp"], abs_tol=1e-9))


def evaluate_op(check, points, where):
    found = [p for p in points if check["column"] in p.values and at_temperature(check, p.temp)]
    if not found:
        return "no operating point prints " + where
    if check["run"] is None and len(found) > 1:
        return "%d operating points print %s: say which with run=" % (len(found), where)
    n = check["run"] or 1
    if n > len(found):
        return "only %d operating points print %s" % (len(found), where)
    return compare(check, "%s at the operating point (%d)" % (where, n), found[n - 1].values[check["column"]])


def evaluate(check, tables, points=()):
    """None when the check holds, else what is wrong."""
    where = check["column"] + (" at temperature %g" % check["temp"] if check["temp"] is not None else "")
    if check["x"] is None:
        return evaluate_op(check, points, where)
    found = [t for t in tables if check["column"] in t.columns[1:] and at_temperature(check, t.temp)]
    if not found:
        return "no table prints " + where
    if check["run"] is None and len(found) > 1:
        return "%d tables print %s: say which with run=" % (len(found), where)
    n = check["run"] or 1
    if n > len(found):
        return "only %d tables print %s" % (len(found), where)
    table = found[n - 1]
    col = table.columns.index(check["column"])
    x = check["x"]
    rows = [r for r in table.rows if math.isclose(r[0], x, rel_tol=1e-6, abs_tol=1e-300)]
    if not rows:
        return "table %d of %s has no row at %s = %g" % (n, where, table.columns[0], x)
    return compare(check, "%s at %g (table %d)" % (where, x, n), rows[0][col])


def run_deck(binary, top, deck, scratch):
    checks = []
    with open(deck, encoding="latin-1") as f:
        for line in f:
            c = parse_check(line.rstrip("\n"))
            if c:
                checks.append(c)
    if not checks:
        print("%s: no check lines" % deck)
        return 1
    name = os.path.splitext(os.path.basename(deck))[0]
    work = tempfile.mkdtemp(prefix="golden-", dir=scratch)
    failed = 0
    try:
        # The program and its window program side by side, as installed.
        exe = os.path.join(work, "tarnwick")
        for source, target in ((binary, exe), (binary + "-gui", exe + "-gui")):
            try:
                os.link(source, target)
            except OSError:
                shutil.copy2(source, target)
        shutil.copytree(os.path.join(top, "data", "library"), os.path.join(work, "library"))
        os.mkdir(os.path.join(work, "data"))
        shutil.copy(deck, work)
        for ext in sorted({c["ext"] for c in checks}):
            run = subprocess.run([exe, os.path.basename(deck), SWITCHES[ext]], cwd=work, capture_output=True,
                                 text=True, errors="replace")
            if run.returncode != 0:
                print("%s %s: exit status %d\n%s%s" % (name, SWITCHES[ext], run.returncode, run.stdout, run.stderr))
                failed = 1
                continue
            with open(os.path.join(work, "data", name + "." + ext), encoding="latin-1") as f:
                points = []
                tables = read_tables(f.read(), points)
            for c in (c for c in checks if c["ext"] == ext):
                wrong = evaluate(c, tables, points)
                if wrong:
                    print("%s.%s: %s" % (name, ext, wrong))
                    failed = 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%s: %d checks, %s" % (name, len(checks), "failed" if failed else "all hold"))
    return failed


SAMPLE = """Temperature=-40

          DCINPUT1              I(VD)
                                  (A)
    0.0000000000E0  -1.2203774005E-12
   5.0000000000E-1   -3.7605122516E-8

Model
LEVEL               49.000
ID                   0.000

Temperature=125

            F       ONOISE       INOISE
         (Hz)
     1.000K      3.926n       6.564n
     2.000K      3.886n       6.680n

          DCINPUT1              I(VD)
                                  (A)
    0.0000000000E0  -8.3604861414E-12
   5.0000000000E-1   -2.5037420126E-7

          DCINPUT1              I(VD)
                                  (A)
   5.0000000000E-1   -5.2992654542E-7
"""


OP_SAMPLE = """Temperature=27\r

DC Operating Point Voltages\r
===========================\r
Node         Voltage  Node         Voltage  Node         Voltage \r
1            10.000   2             8.800  \r


Resistor Devices\r
================\r
Instance:                R1            R2\r
Power Terms:\r
PD                   1.440m       19.360m\r

Pin Currents:\r
Ir                   1.200m        2.200m\r


SPICE Source Devices\r
====================\r
Instance:               V1\r
Pin Currents:\r
ISource            -1.200m\r


       T V(2)\r
  (Secs)  (V)\r
    0.000  8.800\r
"""


def self_test():
    """Each fault the checker is there to catch, planted in a small sample."""
    tables = read_tables(SAMPLE)
    assert [t.columns for t in tables] == [["DCINPUT1", "I(VD)"], ["F", "ONOISE", "INOISE"],
                                           ["DCINPUT1", "I(VD)"], ["DCINPUT1", "I(VD)"]], [t.columns for t in tables]
    assert [t.temp for t in tables] == [-40, 125, 125, 125]

    def check(line):
        return evaluate(parse_check(line), tables)

    holds = ["* check: DNO temp=-40 I(VD) at 0.5 = -3.76e-8 rel=1e-3",
             "* check: DNO temp=125 run=2 I(VD) at 5E-1 = -5.2992654542E-7 rel=1e-9",
             "* check: ANO INOISE at 2K = 6.68e-9 rel=1e-9",
             "* check: ANO ONOISE at 1000 = 3.9e-9 abs=0.03e-9"]
    for line in holds:
        assert check(line) is None, (line, check(line))
    faults = {
        "* check: DNO temp=-40 I(VD) at 0.5 = -3.77e-8 rel=1e-3": "got",  # value out of tolerance
        "* check: DNO temp=-40 I(VD) at 0.5 = 3.76e-8 rel=1e-3": "got",  # sign flipped
        "* check: DNO temp=27 I(VD) at 0.5 = -3.76e-8 rel=1e-3": "no table",  # no such temperature
        "* check: DNO temp=125 I(VD) at 0.5 = -2.5e-7 rel=1e-2": "say which",  # two tables could be meant
        "* check: DNO temp=125 run=3 I(VD) at 0.5 = -2.5e-7 rel=1e-2": "only 2",
        "* check: DNO temp=-40 I(VD) at 0.25 = -3.76e-8 rel=1e-3": "no row",
        "* check: DNO temp=-40 I(VG) at 0.5 = -3.76e-8 rel=1e-3": "no table",
        "* check: ANO DCINPUT1 at 0.5 = 0.5 rel=1e-3": "no table",  # the first column is not a value
    }
    for line, text in faults.items():
        wrong = check(line)
        assert wrong and text in wrong, (line, wrong)
    for line in ["* check: DNO I(VD) at 0.5 = 1", "* check: XNO I(VD) at 0.5 = 1 rel=1",
                 "* check: DNO when=1 I(VD) at 0.5 = 1 rel=1"]:
        try:
            parse_check(line)
        except ValueError:
            continue
        raise AssertionError("accepted: " + line)
    assert parse_check("* a comment") is None

    points = []
    tables = read_tables(OP_SAMPLE, points)
    assert len(tables) == 1 and tables[0].columns == ["T", "V(2)"], [t.columns for t in tables]
    want = {"V(1)": 10.0, "V(2)": 8.8, "PD(R1)": 1.44e-3, "PD(R2)": 19.36e-3, "Ir(R1)": 1.2e-3, "Ir(R2)": 2.2e-3,
            "ISource(V1)": -1.2e-3}
    assert len(points) == 1 and set(points[0].values) == set(want), points[0].values
    assert all(math.isclose(points[0].values[k], v, rel_tol=1e-12) for k, v in want.items()), points[0].values
    for line, text in {"* check: TNO V(2) at op = 8.8 rel=1e-6": None,
                       "* check: TNO Ir(R2) at OP = 2.2e-3 rel=1e-6": None,
                       "* check: TNO V(2) at op = 8.9 rel=1e-3": "got",
                       "* check: TNO V(3) at op = 8.8 rel=1e-3": "no operating point",
                       "* check: TNO temp=-40 V(2) at op = 8.8 rel=1e-3": "no operating point",
                       "* check: TNO run=2 V(2) at op = 8.8 rel=1e-3": "only 1"}.items():
        wrong = evaluate(parse_check(line), [], points)
        assert (wrong is None) if text is None else (wrong and text in wrong), (line, wrong)
    # Each stepped run's operating point counts on its own.
    points = []
    read_tables("Temperature=27 Stepping NMOS NM2.UO=400\r\n\nInstance:    M1\nUO    400.000\n\n\n"
                "Temperature=27 Stepping NMOS NM2.UO=600\r\n\nInstance:    M1\nUO    600.000\n\n\n", points)
    assert [p.values for p in points] == [{"UO(M1)": 400.0}, {"UO(M1)": 600.0}], [p.values for p in points]
    print("self-test: all planted faults found")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) not in (4, 5):
        print(__doc__)
        return 2
    scratch = argv[4] if len(argv) == 5 else None
    if scratch:
        os.makedirs(scratch, exist_ok=True)
    return run_deck(os.path.abspath(argv[1]), os.path.abspath(argv[2]), os.path.abspath(argv[3]), scratch)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
