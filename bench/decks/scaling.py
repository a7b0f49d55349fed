#!/usr/bin/env python3
"""Reads the table scripts/bench.sh prints and fits time = c * size^k for each
family of decks run at several sizes (ladder<sections>, mesh<n> with n x n
nodes): a least-squares line through log(time) against log(size), for the
program's own run time and CPU time and the reference's CPU and run time.
Usage: scripts/bench.sh <binary> ladder500 ladder2000 ... | scaling.py"""
import math
import re
import sys

# The size a deck's number stands for: a mesh of n has n*n nodes.
SIZE = {"ladder": lambda n: n, "mesh": lambda n: n * n}


def fit(points):
    points = [(math.log(s), math.log(t)) for s, t in points if t > 0]
    if len(points) < 2:
        return None
    mx = sum(x for x, _ in points) / len(points)
    my = sum(y for _, y in points) / len(points)
    sxx = sum((x - mx) ** 2 for x, _ in points)
    return sum((x - mx) * (y - my) for x, y in points) / sxx if sxx > 0 else None


def number(text):
    try:
        return float(text)
    except ValueError:
        return None


def main():
    families = {}
    for line in sys.stdin:
        sys.stdout.write(line)
        fields = line.split()
        if len(fields) < 10 or "|" not in fields:
            continue
        m = re.fullmatch(r"([a-z]+)(\d+)", fields[0])
        if not m or m.group(1) not in SIZE:
            continue
        bar = fields.index("|")
        ref = fields[bar + 1:]
        row = {"run": number(fields[3]), "cpu": number(fields[1]), "ref cpu": number(ref[0]) if ref else None,
               "ref run": number(ref[2]) if len(ref) > 2 else None}
        families.setdefault(m.group(1), []).append((SIZE[m.group(1)](int(m.group(2))), row))
    for family, rows in sorted(families.items()):
        rows.sort()
        parts = []
        for key in ("run", "cpu", "ref cpu", "ref run"):
            k = fit([(size, row[key]) for size, row in rows if row[key] is not None])
            if k is not None:
                parts.append(f"{key} k={k:.2f}")
        if parts:
            sizes = ", ".join(str(size) for size, _ in rows)
            print(f"scaling {family} (sizes {sizes}): time ~ size^k: " + ", ".join(parts))


if __name__ == "__main__":
    main()
