#!/usr/bin/env python3
"""The shipped schematics against the SPICE netlists translated from them: the
program runs each schematic and each netlist (PSpice and SPICE3) in batch
mode, and the netlist's operating point node voltages agree within 1 mV and
its printed AC magnitudes within 0.01 dB at every frequency of the
schematic's.

usage: spice_roundtrip.py <tarnwick binary> <source tree> <netlist folder>
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "golden"))
from check_golden import read_tables  # noqa: E402

CIRCUITS = ["amp", "rc-filter", "transistor-amp"]
DIALECTS = ["pspice", "spice3"]


def run(work, name, switch, ext):
    result = subprocess.run(["./tarnwick", name, switch], cwd=work, capture_output=True, text=True,
                            errors="replace")
    if result.returncode != 0:
        return None, "%s %s: exit status %d\n%s" % (name, switch, result.returncode, result.stdout[-600:])
    base = os.path.splitext(name)[0]
    with open(os.path.join(work, "data", base + "." + ext), encoding="latin-1") as f:
        points = []
        tables = read_tables(f.read(), points)
    return (tables, points), None


def main(argv):
    if len(argv) != 4:
        print(__doc__)
        return 2
    binary, top, netlists = argv[1:]
    failures = []
    work = tempfile.mkdtemp(prefix="spice-roundtrip-")
    try:
        for source, target in ((binary, "tarnwick"), (binary + "-gui", "tarnwick-gui")):
            try:
                os.link(source, os.path.join(work, target))
            except OSError:
                shutil.copy2(source, os.path.join(work, target))
        shutil.copytree(os.path.join(top, "data", "library"), os.path.join(work, "library"))
        os.mkdir(os.path.join(work, "data"))
        for circuit in CIRCUITS:
            shutil.copy(os.path.join(top, "data", "examples", circuit + ".cir"), work)
            reference = {}
            for switch, ext in (("/T", "TNO"), ("/A", "ANO")):
                reference[ext], error = run(work, circuit + ".cir", switch, ext)
                if error:
                    failures.append(error)
            if None in reference.values():
                continue
            op = reference["TNO"][1][0].values
            nodes = {k: v for k, v in op.items() if k.startswith("V(") and "_" not in k}
            # Only a curve the schematic prints is in its numeric output.
            ac = reference["ANO"][0][0] if reference["ANO"][0] else None
            for dialect in DIALECTS:
                name = "%s-%s.ckt" % (circuit, dialect)
                path = os.path.join(netlists, name)
                if not os.path.exists(path):
                    failures.append("%s: not written" % name)
                    continue
                shutil.copy(path, work)
                got = {}
                for switch, ext in (("/T", "TNO"), ("/A", "ANO")):
                    got[ext], error = run(work, name, switch, ext)
                    if error:
                        failures.append(error)
                if None in got.values():
                    continue
                values = got["TNO"][1][0].values
                for node, volts in sorted(nodes.items()):
                    if node not in values:
                        failures.append("%s: no %s in its operating point" % (name, node))
                    elif abs(values[node] - volts) > 1e-3:
                        failures.append("%s: %s is %g, the schematic's %g" % (name, node, values[node], volts))
                table = got["ANO"][0][0] if got["ANO"][0] else None
                if ac is None:
                    if table is not None:
                        failures.append("%s: prints an AC table the schematic does not" % name)
                    print("%s: %d nodes compared" % (name, len(nodes)))
                    continue
                if table is None or len(table.rows) != len(ac.rows) or len(table.columns) != len(ac.columns):
                    failures.append("%s: its AC table differs in shape from the schematic's" % name)
                    continue
                for want, have in zip(ac.rows, table.rows):
                    if abs(want[0] - have[0]) > 1e-6 * abs(want[0]) or any(
                            abs(a - b) > 0.01 for a, b in zip(want[1:], have[1:])):
                        failures.append("%s: at %g Hz %s, the schematic's %s" % (name, have[0], have[1:], want[1:]))
                        break
                print("%s: %d nodes, %d frequencies compared" % (name, len(nodes), len(ac.rows)))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
