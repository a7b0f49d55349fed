#!/usr/bin/env python3
"""Reads the program's numeric output (.TNO/.ANO) and a reference simulator's
batch listing of the same deck, and prints how many digits the answers agree to,
as an engineer reads them:

- columns are matched by name (V(2) against v(2)); a column only one side
  printed is left out, not paired with its neighbour;
- rows are matched at the print points both list (the .PRINT/.TRAN step, or
  the sweep's frequencies), within a quarter of the local step, or row by
  row when both list as many rows from the same first to the same last point
  (the program prints a frequency column to one unit: 0.001MEG);
- a column's error is its largest difference against the signal's range
  (largest minus smallest value), so that a node sitting near zero is not
  measured against itself, and at least against a ten-thousandth of the
  largest column's range, so that a node the signal has not reached is not
  measured against its roundoff;
- waveforms with edges (a column crossing its mid level at least three times:
  oscillators, driven gate chains) are compared by their timing instead: the
  period of each column and the delay from each edge of the first column to
  the next edge of every other column, against that period or delay, over
  the edges after the first third (the start-up settles there); a shift
  of a few picoseconds moves a 50 ps edge's samples by half the swing, which
  says nothing about how well the answers agree;
- an operating point is compared node by node against the largest voltage.

Either file may be a reference listing, to measure the reference's own run
against a finer one. Prints the digits (the worst column), or "n/a" when
nothing could be paired.
With -v, prints each column's figure and where its worst difference lies.
Usage: compare.py [-v] <numeric output or listing> <reference listing>"""
import bisect
import math
import re
import sys

SUFFIX = {"T": 1e12, "G": 1e9, "MEG": 1e6, "K": 1e3, "M": 1e-3, "U": 1e-6, "N": 1e-9, "P": 1e-12, "F": 1e-15}


def number(text):
    m = re.fullmatch(r"([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)(MEG|[TGKMUNPF])?", text.strip().upper())
    if not m:
        raise ValueError(text)
    return float(m.group(1)) * SUFFIX.get(m.group(2) or "", 1.0)


def ours(path):
    """Returns (names, rows) of the first printed table, or ({node: volts}, None)
    for an operating point."""
    names, rows, inside, nodes, in_op = [], [], False, {}, False
    for line in open(path, errors="replace"):
        fields = line.split()
        if not fields:
            if rows:
                break
            continue
        if fields[0] in ("T", "F", "Frequency") and len(fields) > 1:
            names, rows, inside = [canonical(f) for f in fields[1:]], [], True
            continue
        if inside:
            try:
                rows.append([number(f) for f in fields])
            except ValueError:
                if rows:
                    break
            continue
        if fields[:2] == ["Node", "Voltage"]:
            in_op = True
            continue
        if in_op:
            try:
                for k in range(0, len(fields) - 1, 2):
                    nodes[fields[k].upper()] = number(fields[k + 1])
            except ValueError:
                in_op = False
    if rows:
        return names, rows
    return nodes, None


def canonical(name):
    """One spelling for a printed quantity: the program's V(P,M) and DB(V(OUT))
    are the reference's v(p)-v(m) and vdb(out)."""
    name = name.upper()
    m = re.fullmatch(r"V\((\w+)\)-V\((\w+)\)", name)
    if m:
        return f"V({m.group(1)},{m.group(2)})"
    m = re.fullmatch(r"(DB|MAG|PH|P|M|R|I)\(V\((.+)\)\)", name)
    if m:
        kind = {"MAG": "M", "PH": "P"}.get(m.group(1), m.group(1))
        return f"V{kind}({m.group(2)})"
    m = re.fullmatch(r"VDB\((.+)\)", name)
    return f"VDB({m.group(1)})" if m else name


def reference(path):
    """Returns (names, rows) merged over the listing's pages and column groups,
    or ({node: volts}, None) for an operating point."""
    columns, rows, names, nodes = {}, {}, [], {}
    in_op = False
    for line in open(path, errors="replace"):
        fields = line.split()
        if len(fields) >= 3 and fields[0] == "Index":
            names = [canonical(f) for f in fields[2:]]
            for n in names:
                columns.setdefault(n, len(columns))
            in_op = False
            continue
        if fields[:2] == ["Node", "Voltage"]:
            in_op = True
            continue
        if in_op and len(fields) == 2:
            try:
                nodes[fields[0].upper()] = float(fields[1])
            except ValueError:
                pass
            continue
        if names and len(fields) == len(names) + 2 and fields[0].isdigit():
            try:
                values = [float(f.rstrip(",")) for f in fields[1:]]
            except ValueError:
                continue
            row = rows.setdefault(round(values[0], 18), {})
            row.update(zip(names, values[1:]))
    if rows:
        order = sorted(columns, key=columns.get)
        table = [[key] + [row.get(n, math.nan) for n in order] for key, row in sorted(rows.items())]
        return order, table
    return nodes, None


def digits(error, scale):
    if scale <= 0.0 or math.isnan(error):
        return math.nan
    if error <= scale * 1e-9:
        return 9.0
    return -math.log10(error / scale)


def paired(a_rows, b_rows):
    """Rows of both tables at the same print point: (a_row, b_row) pairs."""
    # The program prints a column's keys to one unit (0.001MEG for 1.2 kHz),
    # too coarse to find a sweep's point by; the same sweep lists the same
    # points in the same order.
    if len(a_rows) == len(b_rows) > 1 and all(
            abs(a[0] - b[0]) <= 1e-3 * max(abs(b[0]), 1e-30) for a, b in ((a_rows[0], b_rows[0]), (a_rows[-1], b_rows[-1]))):
        return list(zip(a_rows, b_rows))
    keys = [row[0] for row in b_rows]
    pairs = []
    for i, row in enumerate(a_rows):
        k = bisect.bisect_left(keys, row[0])
        near = [j for j in (k - 1, k) if 0 <= j < len(keys)]
        if not near:
            continue
        j = min(near, key=lambda j: abs(keys[j] - row[0]))
        # The program prints times to four digits; a print point is a quarter
        # step from its neighbours' tolerance at most.
        step = min(abs(a_rows[m][0] - row[0]) for m in (i - 1, i + 1) if 0 <= m < len(a_rows)) if len(a_rows) > 1 else 0.0
        if abs(keys[j] - row[0]) > max(0.25 * step, 1e-3 * abs(row[0]), 1e-30):
            continue
        pairs.append((row, b_rows[j]))
    return pairs


def crossings(times, values, level):
    """Times at which the waveform crosses level, with their direction."""
    edges = []
    for k in range(1, len(values)):
        v0, v1 = values[k - 1] - level, values[k] - level
        if (v0 < 0.0 <= v1) or (v0 >= 0.0 > v1):
            t = times[k - 1] + (times[k] - times[k - 1]) * (-v0) / (v1 - v0)
            edges.append((t, 1 if v1 > v0 else -1))
    return edges


def period(edges):
    # An oscillator settles over its first cycles: its period is what the
    # later ones share.
    rising = [t for t, d in edges if d > 0]
    rising = rising[len(rising) // 3:]
    if len(rising) < 2:
        return None
    return (rising[-1] - rising[0]) / (len(rising) - 1)


def delays(first, other):
    """Delay from each edge of the first column to the next edge of another."""
    times = [t for t, _ in other]
    out = []
    for t, _ in first:
        k = bisect.bisect_right(times, t)
        if k < len(times):
            out.append(times[k] - t)
    return out


def timing(names, a_cols, b_cols, times_a, times_b, levels, report):
    """Digits of the periods and stage delays; None when the waveforms have no edges."""
    edges_a = [crossings(times_a, col, lv) for col, lv in zip(a_cols, levels)]
    edges_b = [crossings(times_b, col, lv) for col, lv in zip(b_cols, levels)]
    if not edges_b or len(edges_b[0]) < 3 or any(len(e) < 2 for e in edges_b):
        return None
    figures = []
    for name, ea, eb in zip(names, edges_a, edges_b):
        pa, pb = period(ea), period(eb)
        if pa is not None and pb is not None:
            figures.append(digits(abs(pa - pb), pb))
            report(f"{name}: period {pa * 1e9:.4f} ns against {pb * 1e9:.4f} ns: {figures[-1]:.1f} digits")
        n = min(len(ea), len(eb))
        if n:
            shift = max(abs(x[0] - y[0]) for x, y in zip(ea[:n], eb[:n]))
            report(f"{name}: {len(ea)} edges against {len(eb)}, first {n} shifted by {shift * 1e12:.1f} ps at most")
    for name, ea, eb in zip(names[1:], edges_a[1:], edges_b[1:]):
        da, db = delays(edges_a[0], ea), delays(edges_b[0], eb)
        # The first edges come while the waveforms settle from their start
        # (and one side may have an edge more there); a stage delay is what
        # the later ones share.
        da, db = da[len(da) // 3:], db[len(db) // 3:]
        if da and db:
            ma, mb = sum(da) / len(da), sum(db) / len(db)
            figures.append(digits(abs(ma - mb), mb))
            report(f"{names[0]} to {name}: mean delay {ma * 1e9:.4f} ns against {mb * 1e9:.4f} ns: "
                   f"{figures[-1]:.1f} digits")
    figures = [f for f in figures if not math.isnan(f)]
    return min(figures) if figures else None


def load(path):
    """Either side may be the program's output or a reference listing, so that
    the reference's own run can be measured against a finer one."""
    with open(path, errors="replace") as text:
        listing = any(line.startswith("Circuit:") for line in text)
    return reference(path) if listing else ours(path)


def compare(a_path, b_path, report):
    a_names, a_rows = load(a_path)
    b_names, b_rows = load(b_path)
    if a_rows is None and b_rows is None:
        common = sorted(set(a_names) & set(b_names))
        if not common:
            return None
        scale = max(abs(b_names[n]) for n in common)
        worst = max(common, key=lambda n: abs(a_names[n] - b_names[n]))
        report(f"{len(common)} nodes; worst {worst}: {a_names[worst]:.6g} against {b_names[worst]:.6g}")
        return digits(abs(a_names[worst] - b_names[worst]), scale)
    if a_rows is None or b_rows is None:
        return None
    common = [n for n in a_names if n in b_names]
    if len(common) < len(a_names):
        report("left out, not in the reference: " + " ".join(n for n in a_names if n not in b_names))
    if not common:
        return None
    ai = [a_names.index(n) + 1 for n in common]
    bi = [b_names.index(n) + 1 for n in common]
    pairs = paired(a_rows, b_rows)
    if not pairs:
        return None
    report(f"{len(pairs)} of {len(a_rows)} print points paired")
    b_cols = [[row[j] for row in b_rows] for j in bi]
    lows = [min(c) for c in b_cols]
    highs = [max(c) for c in b_cols]
    levels = [(lo + hi) / 2 for lo, hi in zip(lows, highs)]
    edgy = timing(common, [[row[i] for row in a_rows] for i in ai], b_cols,
                  [row[0] for row in a_rows], [row[0] for row in b_rows], levels, report)
    figures = []
    # A node the signal has hardly reached (the far end of a long ladder, at
    # 1e-40 V) is measured against a ten-thousandth of the largest swing, not
    # against its own roundoff.
    floor = 1e-4 * max(hi - lo for lo, hi in zip(lows, highs))
    for name, i, j, lo, hi in zip(common, ai, bi, lows, highs):
        worst = max(pairs, key=lambda p: abs(p[0][i] - p[1][j]))
        span = max(hi - lo if hi > lo else max(abs(hi), abs(lo)), floor)
        figures.append(digits(abs(worst[0][i] - worst[1][j]), span))
        report(f"{name}: values {figures[-1]:.1f} digits of its range {span:.6g}; worst at {worst[0][0]:.6g}: "
               f"{worst[0][i]:.6g} against {worst[1][j]:.6g}")
    if edgy is not None:
        report(f"edges: {edgy:.1f} digits (values {min(figures):.1f})")
        return edgy
    figures = [f for f in figures if not math.isnan(f)]
    return min(figures) if figures else None


def main():
    args = sys.argv[1:]
    verbose = bool(args) and args[0] == "-v"
    if verbose:
        args = args[1:]
    if len(args) != 2:
        sys.exit(__doc__)
    result = compare(args[0], args[1], print if verbose else (lambda _: None))
    if result is None or math.isnan(result):
        print("n/a")
    elif result >= 9.0:
        print(">9")
    else:
        print(f"{result:.1f}")


if __name__ == "__main__":
    main()
