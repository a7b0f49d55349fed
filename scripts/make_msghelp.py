#!/usr/bin/env python3
"""Builds the message help file the message box's Help button reads from its
text source.

Usage: make_msghelp.py <msghelp.txt> <help.tw8>

The source holds one block per message, separated by lines of "%%": the
message's number on its first line, then the text (blank lines at either end
are dropped, lines keep their breaks). Lines beginning with "#" before the
first block are comments. The file is little-endian: the number of topics,
then per topic the offset of its text and its message number, then the texts,
each a length and that many bytes.
"""
import os
import struct
import sys
import tempfile


def read_topics(path):
    with open(path, encoding="utf-8") as f:
        blocks = f.read().split("\n%%\n")
    topics = []
    for block in blocks:
        lines = [line.rstrip() for line in block.strip("\n").split("\n")]
        while lines and (not lines[0] or lines[0].startswith("#")):
            lines.pop(0)
        while lines and not lines[-1]:
            lines.pop()
        if not lines:
            continue
        number = int(lines[0])
        body = lines[1:]
        while body and not body[0]:
            body.pop(0)
        # The box shows the text in a multi-line field: its lines end in CR LF.
        topics.append((number, "\r\n".join(body).encode("latin-1")))
    return topics


def build(topics):
    header = struct.pack("<i", len(topics))
    offset = 4 + 8 * len(topics)
    index = b""
    texts = b""
    for number, text in topics:
        index += struct.pack("<ii", offset + len(texts), number)
        texts += struct.pack("<i", len(text)) + text
    return header + index + texts


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    data = build(read_topics(sys.argv[1]))
    folder = os.path.dirname(os.path.abspath(sys.argv[2]))
    fd, temp = tempfile.mkstemp(dir=folder)
    with os.fdopen(fd, "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())
    os.chmod(temp, 0o644)
    os.replace(temp, sys.argv[2])


if __name__ == "__main__":
    main()
