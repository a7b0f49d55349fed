#!/usr/bin/env python3
"""Builds the tip file the program shows in Tip of the Day from its text source.

Usage: make_tips.py <tips.txt> <tip.tw8>

The source holds the tips one after another, separated by lines of "%%"; the
first line of a tip is its heading, the rest its body (blank lines at either
end are dropped, lines keep their breaks). The tip file is little-endian: the
number of tips, then per tip the offset of its text record and a spare word,
then the text records, each a length and that many bytes.
"""
import os
import struct
import sys
import tempfile


def read_tips(path):
    with open(path, encoding="utf-8") as f:
        blocks = f.read().split("\n%%\n")
    tips = []
    for block in blocks:
        lines = [line.rstrip() for line in block.strip("\n").split("\n")]
        while lines and not lines[0]:
            lines.pop(0)
        while lines and not lines[-1]:
            lines.pop()
        if lines and not lines[0].startswith("#"):
            tips.append("\n".join(lines).encode("latin-1"))
    return tips


def build(tips):
    header = struct.pack("<i", len(tips))
    offset = 4 + 8 * len(tips)
    index = b""
    texts = b""
    for text in tips:
        index += struct.pack("<ii", offset + len(texts), 0)
        texts += struct.pack("<i", len(text)) + text
    return header + index + texts


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    data = build(read_tips(sys.argv[1]))
    folder = os.path.dirname(os.path.abspath(sys.argv[2]))
    with tempfile.NamedTemporaryFile(dir=folder, delete=False) as out:
        out.write(data)
        out.flush()
        os.fsync(out.fileno())
    os.replace(out.name, sys.argv[2])


if __name__ == "__main__":
    main()
