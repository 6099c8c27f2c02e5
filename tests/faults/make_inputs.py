#!/usr/bin/env python3
"""Writes the inputs of the fault checks into the folder given: an ASCII font,
a table of one remark, and message files of about 5 MB (big.msg) and 400 KB
(mid.msg) whose scripts are about twice as large."""
import pathlib
import struct
import sys


def message_file(bodies):
    index = struct.pack("<I", 4 + 8 * len(bodies))
    text = b""
    for number, body in enumerate(bodies):
        index += struct.pack("<II", number + 1, len(text))
        text += body + b"\xff"
    data = index + b"\0\0\0\0" + text
    return data + b"\0" * (-len(data) % 4)


def bodies(count):
    line = bytes(0x20 + (i * 7) % 95 for i in range(70))
    return [line + b"\xfd\x00" + b"message %5d" % n for n in range(count)]


out = pathlib.Path(sys.argv[1])
out.mkdir(parents=True, exist_ok=True)
slots = [0xFFFF] * 1280
for ch in range(0x20, 0x7F):
    slots[ch] = ch
(out / "font.bin").write_bytes(b"".join(struct.pack("<H", v) for v in slots))
(out / "table.tbl").write_bytes("\ufeff; no entries\r\n".encode("utf-16-le"))
(out / "big.msg").write_bytes(message_file(bodies(60000)))
(out / "mid.msg").write_bytes(message_file(bodies(5000)))
