#!/usr/bin/env python3
"""Reads the program's numeric output (.TNO/.ANO) and a reference simulator's
batch listing of the same deck, and prints how many digits their printed
columns agree to: the largest difference over the rows both print at the same
time (or frequency), against the column's largest magnitude.
Usage: compare.py <numeric output> <reference listing>"""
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
    rows, inside = [], False
    for line in open(path, errors="replace"):
        fields = line.split()
        if not fields:
            if rows:
                break
            continue
        if fields[0] in ("T", "F", "Frequency") and len(fields) > 1:
            inside, rows = True, []
            continue
        if inside:
            try:
                rows.append([number(f) for f in fields])
            except ValueError:
                if rows:
                    break
    return rows


def reference(path):
    rows = {}
    for line in open(path, errors="replace"):
        fields = line.split()
        if len(fields) >= 3 and fields[0].isdigit():
            try:
                values = [float(f.rstrip(",")) for f in fields[1:]]
            except ValueError:
                continue
            key = round(values[0], 18)
            if key in rows:
                rows[key].extend(values[1:])
            else:
                rows[key] = values
    return list(rows.values())


def main():
    a, b = ours(sys.argv[1]), reference(sys.argv[2])
    if not a or not b:
        print("n/a")
        return
    b.sort(key=lambda row: row[0])
    keys = [row[0] for row in b]
    worst, peak, matched = 0.0, 0.0, 0
    for row in a:
        # The program prints its times and frequencies to four digits.
        k = bisect.bisect_left(keys, row[0])
        near = [j for j in (k - 1, k) if 0 <= j < len(keys)]
        j = min(near, key=lambda j: abs(keys[j] - row[0]))
        if abs(keys[j] - row[0]) > 1e-3 * max(abs(row[0]), 1e-30):
            continue
        matched += 1
        for x, y in zip(row[1:], b[j][1:]):
            worst = max(worst, abs(x - y))
            peak = max(peak, abs(x), abs(y))
    if not matched or peak == 0.0:
        print("n/a")
    elif worst == 0.0:
        print(">6")
    else:
        print(f"{-math.log10(worst / peak):.1f}")


if __name__ == "__main__":
    main()
