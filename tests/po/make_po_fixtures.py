#!/usr/bin/env python3
"""Writes two message files with every kind of entry into a folder, over the
bundled example font and table:

  every.msg    plain, accented and kana text, line breaks (inside, first and
               last), an empty message, only control codes, '"', '\\', braces,
               codes without a character, a long message to wrap, text that
               looks like PO keywords, repeated and unordered IDs, two
               messages with the same text;
  changed.msg  the same file a later dump gives: one message changed, one
               removed, one added, the rest as they were.

  make_po_fixtures.py FOLDER
"""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent.parent / "examples"))
import make_examples as examples  # noqa: E402

LONG = ("A long message that a catalog tool wraps over several lines, with words, "
        "commas, quotes \"like these\" and a brace { or two } to carry along. " * 3).strip()

EVERY = [
    (0x00000100, ["Plain text."]),
    (0x00000101, ["Accents: é è ê à â ç ô î û ü ï ë œ É À Ç"]),
    (0x00000102, ["かなとカキ: こんにちは。「ようこそ」！"]),
    (0x00000103, ["First line", "second line", "third line"]),
    (0x00000104, ["", "starts with a break"]),
    (0x00000105, ["ends with a break", ""]),
    (0x00000106, [""]),
    (0x00000107, ["\x01\x02", "\x03"]),
    (0x00000108, ['Quote " backslash \\ braces { } and {{ too']),
    (0x00000109, [LONG]),
    (0x0000010A, ['msgid "not a keyword"', '#, fuzzy', 'msgstr ""']),
    (0x0000010B, ["\x01Colour\x02 and a code without a glyph: \x05 \x06"]),
    (0x00000105, ["a repeated ID"]),
    (0x00000105, ["a repeated ID, third"]),
    (0x000000FF, ["an ID out of order"]),
    (0x0000010C, ["   spaces around   "]),
    (0x0000010D, ["Plain text."]),  # the same text as the first message
]

# Control codes and codes without a glyph, written as raw bytes.
RAW = {"\x01": b"\xfd\x01", "\x02": b"\xfd\x02", "\x03": b"\xfd\x03", "\x05": b"\x05",
       "\x06": b"\xfa\x7f"}


def char_codes():
    slots = examples.font_slots()
    font_to_text = {0x80 + k: ord(ch) for k, ch in enumerate(examples.ACCENTS)}
    codes = {}
    for slot, value in enumerate(slots):
        if value != examples.EMPTY:
            codes[chr(font_to_text.get(value, value))] = examples.slot_code(slot)
    return codes


def encode(lines, codes):
    out = bytearray()
    for n, line in enumerate(lines):
        if n:
            out += b"\xfd\x00"
        for ch in line:
            if ch in RAW:
                out += RAW[ch]
            else:
                code = codes[ch]
                out += bytes([code]) if code <= 0xFF else bytes([code >> 8, code & 0xFF])
    return bytes(out) + b"\xff"


def message_file(messages):
    codes = char_codes()
    return examples.lay_out([msg_id for msg_id, _ in messages],
                            [encode(lines, codes) for _, lines in messages])


def changed(messages):
    out = [(i, ["Plain text, changed."] if i == 0x100 else lines)
           for i, lines in messages if i != 0x103]
    return out + [(0x00000200, ["A new message."])]


def main():
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "every.msg").write_bytes(message_file(EVERY))
    (folder / "changed.msg").write_bytes(message_file(changed(EVERY)))


if __name__ == "__main__":
    main()
