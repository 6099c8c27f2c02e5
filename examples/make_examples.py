#!/usr/bin/env python3
"""Writes the demo font, conversion table and message file into this folder.

The demo font holds ASCII in the one-byte slots, accented Latin letters in the
upper one-byte slots under the game's own character values (the table shows
them as the real letters), and kana in block FA. The message file is laid out
exactly as the tool writes it, so that converting it to script text and back
gives the same bytes.
"""
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent
EMPTY = 0xFFFF

# The game draws its accented letters from private character values 0x0080 on.
ACCENTS = "éèêàâçôîûüïëœÉÀÇ"
KANA = "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをんアイウエオカキクケコー。！？「」"


def slot_code(slot):
    lead = [0x00, 0xFA, 0xFB, 0xFC, 0xFE][slot // 256]
    return lead << 8 | slot % 256


def font_slots():
    slots = [EMPTY] * 1280
    for ch in range(0x20, 0x7F):
        slots[ch] = ch
    for k in range(len(ACCENTS)):
        slots[0x80 + k] = 0x0080 + k
    for k, ch in enumerate(KANA):
        slots[256 + k] = ord(ch)
    return slots


def table_text():
    lines = ["; Demo conversion table: font character=script character",
             "; The font draws accented letters at its own character values.", ""]
    for k, ch in enumerate(ACCENTS):
        lines.append(f"{0x80 + k:04X}={ord(ch):04X} ; {ch}")
    return "\ufeff" + "\r\n".join(lines) + "\r\n"


MESSAGES = [
    (0x00000001, ["Hello, traveller!", "Welcome to the village of Kalvo."]),
    (0x00000002, ["Café crème à l'hôtel, s'il vous plaît.", "Voilà, ça coûte deux pièces."]),
    (0x00000003, ["\x01Warning!\x02 The bridge is out."]),
    (0x00000004, ["こんにちは！", "「ようこそ」"]),
    (0x00000010, ["Braces: {left} and }right; [square] too."]),
    (0x00000011, [""]),
    (0x00000020, ["Last line ends with a break.", ""]),
]


def encode_message(lines, char_code):
    out = bytearray()
    for n, line in enumerate(lines):
        if n:
            out += b"\xfd\x00"
        for ch in line:
            if ch == "\x01":  # control codes without a glyph: shown as {FD01}, {FD02}
                out += b"\xfd\x01"
            elif ch == "\x02":
                out += b"\xfd\x02"
            else:
                code = char_code[ch]
                out += bytes([code]) if code <= 0xFF else bytes([code >> 8, code & 0xFF])
    return bytes(out) + b"\xff"


def message_file():
    slots = font_slots()
    font_to_text = {0x80 + k: ord(ch) for k, ch in enumerate(ACCENTS)}
    char_code = {}
    for slot, value in enumerate(slots):
        if value != EMPTY:
            char_code[chr(font_to_text.get(value, value))] = slot_code(slot)
    return lay_out([msg_id for msg_id, _ in MESSAGES],
                   [encode_message(lines, char_code) for _, lines in MESSAGES])


def lay_out(ids, bodies):
    """A message file: the index of the IDs, the reserved word, the bodies back to back, padded."""
    index = bytearray(struct.pack("<I", 4 + 8 * len(ids)))
    offset = 0
    for msg_id, body in zip(ids, bodies):
        index += struct.pack("<II", msg_id, offset)
        offset += len(body)
    data = bytes(index) + b"\0\0\0\0" + b"".join(bodies)
    return data + b"\0" * (-len(data) % 4)


def main():
    (HERE / "font.bin").write_bytes(b"".join(struct.pack("<H", v) for v in font_slots()))
    (HERE / "table.tbl").write_bytes(table_text().encode("utf-16-le"))
    (HERE / "demo.msg").write_bytes(message_file())


if __name__ == "__main__":
    main()
