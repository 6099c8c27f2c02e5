#!/usr/bin/env python3
"""Writes the golden end-to-end cases into cases/ beside this file.

Every expected output here is written out by hand from the file formats, not
produced by the tool: the cases are the tool's contract. Run this script after
changing a case and commit what it writes.
"""
import pathlib
import shutil
import struct

HERE = pathlib.Path(__file__).resolve().parent
CASES = HERE / "cases"

VERSION = "1.0.0"
BANNER = ("\nKALVO 1.0 - message script tool\n"
          "Converts the messages of a Nintendo DS game to editable script text and back\n\n")
USAGE = ("Usage: KALVO fonttbl tablename filename [filename [...]]\n\n"
         "* 'fonttbl' is the font table used by the game\n"
         "* 'tablename' is the table of conversion\n"
         "* create the '.txt' file from the '.msg' file\n"
         "* create the '.new' file from the '.txt' file\n"
         "* multiple filenames and wildcards are permitted\n")
OPTIONS = ("\nOptions, before 'fonttbl':\n"
           "  --help      show this text\n"
           "  --po        make a '.po' catalog from each '.msg' file, a '.new' file from each '.po'\n"
           "  --version   show the version\n")


def font(slots):
    """A font file: 1,280 slots of 0xFFFF but those given as {slot: char}."""
    values = [0xFFFF] * 1280
    for slot, ch in slots.items():
        values[slot] = ch
    return b"".join(struct.pack("<H", v) for v in values)


def unicode_text(text):
    return ("\ufeff" + text).encode("utf-16-le")


def message_file(entries, tail=b""):
    """Index of (id, offset) pairs, the reserved word, then the text bytes."""
    out = struct.pack("<I", 4 + 8 * len(entries))
    for msg_id, offset in entries:
        out += struct.pack("<II", msg_id, offset)
    return out + b"\0\0\0\0" + tail


# ASCII, 'é' drawn at the font's own value 0x0080 (the table shows it as U+00E9),
# and the kana 'あ' and 'い' in block FA.
FONT = font({**{c: c for c in range(0x20, 0x7F)}, 0x80: 0x0080, 256: 0x3042, 257: 0x3044})
TABLE = unicode_text("; e-acute\r\n0080=00E9 ; é\r\n")

# One message file and its script text, each written by hand.
HELLO_MSG = message_file([(0x1, 0), (0x2A, 15), (0xFFFFFFFF, 28)],
                         b"Hi!\xfd\x00Caf\x80 \xfa\x00\xfa\x01\xff"  # 15 bytes
                         b"{x}\xfd\x07\xfd\x00end\xfd\x00\xff"     # 13 bytes
                         b"\xff" + b"\0\0\0")
HELLO_TXT = unicode_text(":00000003:\r\n"
                         "\r\n[00000001]\r\nHi!\r\nCafé あい{end}\r\n"
                         "\r\n[0000002A]\r\n{{x}{FD07}\r\nend\r\n{end}\r\n"
                         "\r\n[FFFFFFFF]\r\n{end}\r\n")

EMPTY_MSG = message_file([], b"\xff\0\0\0")
EMPTY_TXT = unicode_text(":00000000:\r\n")


def progress(label, name):
    return f"- {label}: '{name}'\n"


def tables_ok():
    return BANNER + progress("reading font", "font.bin") + progress("reading table", "table.tbl")


def done():
    return "\nDone\n"


def case(name, args, files, stdout, status, expect=None, only=None):
    folder = CASES / name
    folder.mkdir(parents=True)
    if only:
        (folder / "only").write_text(only + "\n")
    (folder / "args").write_text("".join(a + "\n" for a in args), encoding="utf-8")
    (folder / "stdout").write_text(stdout, encoding="utf-8", newline="\n")
    (folder / "status").write_text(f"{status}\n")
    for sub, content in (("files", files), ("expect", expect or {})):
        for rel, data in content.items():
            path = folder / sub / rel
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)


def tables(**more):
    return {"font.bin": FONT, "table.tbl": TABLE, **more}


def msg_to_txt(name):
    return progress("MSG->TXT", name)


def txt_to_msg(name):
    return progress("TXT->MSG", name)


def main():
    if CASES.exists():
        shutil.rmtree(CASES)

    # The command line.
    case("usage_no_words", [], {}, BANNER + USAGE, 1)
    case("usage_two_words", ["font.bin", "table.tbl"], tables(), BANNER + USAGE, 1)
    case("usage_reads_no_table", ["missing.bin", "x.msg"], {}, BANNER + USAGE, 1)
    # Options before the font word.
    case("option_version", ["--version"], {}, "KALVO " + VERSION + "\n", 0)
    case("option_help", ["--help", "font.bin"], {}, BANNER + USAGE + OPTIONS, 0)
    case("option_unknown_reads_nothing", ["--frobnicate", "font.bin", "table.tbl", "a.msg"],
         tables(), BANNER + "Unknown option '--frobnicate'\n\n" + USAGE, 1)

    # Both directions, and both in one run on the same file.
    case("msg_to_txt", ["font.bin", "table.tbl", "hello.msg"], tables(**{"hello.msg": HELLO_MSG}),
         tables_ok() + msg_to_txt("hello.msg") + done(), 0, {"hello.txt": HELLO_TXT})
    case("txt_to_msg", ["font.bin", "table.tbl", "hello.txt"], tables(**{"hello.txt": HELLO_TXT}),
         tables_ok() + txt_to_msg("hello.txt") + done(), 0, {"hello.new": HELLO_MSG})
    case("msg_then_its_txt", ["font.bin", "table.tbl", "x.msg", "x.txt"], tables(**{"x.msg": HELLO_MSG}),
         tables_ok() + msg_to_txt("x.msg") + txt_to_msg("x.txt") + done(), 0,
         {"x.txt": HELLO_TXT, "x.new": HELLO_MSG})
    # Codes whose font slot is empty are HEX codes and come back as they were.
    hex_msg = message_file([(7, 0)], b"\x05A\x1f\xfa\xff\xff\0\0")
    case("empty_slots_round_trip", ["font.bin", "table.tbl", "h.msg", "h.txt"],
         tables(**{"h.msg": hex_msg}),
         tables_ok() + msg_to_txt("h.msg") + txt_to_msg("h.txt") + done(), 0,
         {"h.txt": unicode_text(":00000001:\r\n\r\n[00000007]\r\n{0005}A{001F}{FAFF}{end}\r\n"),
          "h.new": hex_msg})
    case("no_messages_both_ways", ["font.bin", "table.tbl", "e.msg", "f.txt"],
         tables(**{"e.msg": EMPTY_MSG, "f.txt": EMPTY_TXT + "ignored{".encode("utf-16-le")}),
         tables_ok() + msg_to_txt("e.msg") + txt_to_msg("f.txt") + done(), 0,
         {"e.txt": EMPTY_TXT, "f.new": EMPTY_MSG})
    case("extensions_ignore_case", ["font.bin", "table.tbl", "sub/DATA.MSG", "NOTES.TXT"],
         tables(**{"sub/DATA.MSG": EMPTY_MSG, "NOTES.TXT": EMPTY_TXT}),
         tables_ok() + msg_to_txt("sub/DATA.MSG") + txt_to_msg("NOTES.TXT") + done(), 0,
         {"sub/DATA.txt": EMPTY_TXT, "NOTES.new": EMPTY_MSG})
    case("same_file_twice_replaces_output", ["font.bin", "table.tbl", "a.msg", "a.msg"],
         tables(**{"a.msg": EMPTY_MSG, "a.txt": b"old contents, longer than the new file"}),
         tables_ok() + msg_to_txt("a.msg") * 2 + done(), 0, {"a.txt": EMPTY_TXT})
    case("non_ascii_names", ["font.bin", "table.tbl", "メッセージ.msg", "café.txt"],
         tables(**{"メッセージ.msg": HELLO_MSG, "café.txt": HELLO_TXT}),
         tables_ok() + msg_to_txt("メッセージ.msg") + txt_to_msg("café.txt") + done(), 0,
         {"メッセージ.txt": HELLO_TXT, "café.new": HELLO_MSG})

    # Wildcards: expanded in sorted order; a pattern that matches nothing stays.
    case("wildcard_expands_sorted", ["font.bin", "table.tbl", "*.msg"],
         tables(**{"b.msg": EMPTY_MSG, "a.msg": HELLO_MSG}),
         tables_ok() + msg_to_txt("a.msg") + msg_to_txt("b.msg") + done(), 0,
         {"a.txt": HELLO_TXT, "b.txt": EMPTY_TXT})
    case("wildcard_in_a_folder_windows", ["font.bin", "table.tbl", "data\\*.MSG", "*.t?t"],
         tables(**{"data/X.MSG": EMPTY_MSG, "data/y.txt": EMPTY_TXT, "b.txt": EMPTY_TXT}),
         tables_ok() + msg_to_txt("data\\X.MSG") + txt_to_msg("b.txt") + done(), 0,
         {"data/X.txt": EMPTY_TXT, "b.new": EMPTY_MSG}, only="windows")
    case("wildcard_in_a_folder_posix", ["font.bin", "table.tbl", "data/*.MSG", "*.t?t"],
         tables(**{"data/X.MSG": EMPTY_MSG, "data/y.txt": EMPTY_TXT, "b.txt": EMPTY_TXT}),
         tables_ok() + msg_to_txt("data/X.MSG") + txt_to_msg("b.txt") + done(), 0,
         {"data/X.txt": EMPTY_TXT, "b.new": EMPTY_MSG}, only="posix")
    case("wildcard_without_match_stays", ["font.bin", "table.tbl", "*.zzz"], tables(),
         tables_ok() + progress("????????", "*.zzz") + "File extension not allowed\n", 1)

    # A failure ends the run: earlier outputs stay, later words are never looked at.
    case("bad_extension_stops_the_run", ["font.bin", "table.tbl", "a.msg", "b.dat", "c.txt"],
         tables(**{"a.msg": EMPTY_MSG, "b.dat": b"x" * 12, "c.txt": EMPTY_TXT}),
         tables_ok() + msg_to_txt("a.msg") + progress("????????", "b.dat") +
         "File extension not allowed\n", 1, {"a.txt": EMPTY_TXT})
    case("bad_extension_after_tables", ["font.bin", "table.tbl", "a.msg.bak"], tables(),
         tables_ok() + progress("????????", "a.msg.bak") + "File extension not allowed\n", 1)
    case("parse_error_keeps_old_output", ["font.bin", "table.tbl", "bad.txt"],
         tables(**{"bad.txt": unicode_text(":00000001:\r\n\r\n[00000001]\r\nok\r\n\u3000{end}\r\n"),
                   "bad.new": b"an earlier message file"}),
         tables_ok() + txt_to_msg("bad.txt") + "\nline 5: Character not found in table\n", 1)
    case("script_ends_early", ["font.bin", "table.tbl", "cut.txt"],
         tables(**{"cut.txt": unicode_text(":00000002:\r\n\r\n[00000001]\r\n{end}\r\n")}),
         tables_ok() + txt_to_msg("cut.txt") + "\nline 5: Unexpected end of file\n", 1)
    case("script_without_mark", ["font.bin", "table.tbl", "plain.txt"],
         tables(**{"plain.txt": ":00000000:\r\n".encode("utf-16-le")}),
         tables_ok() + txt_to_msg("plain.txt") + "File is not UNICODE\n", 1)
    case("message_index_out_of_file", ["font.bin", "table.tbl", "m.msg"],
         tables(**{"m.msg": struct.pack("<III", 0x24, 0, 0)}),
         tables_ok() + msg_to_txt("m.msg") + "Message index out of file\n", 1)
    case("message_without_end_byte", ["font.bin", "table.tbl", "m.msg", "later.msg"],
         tables(**{"m.msg": message_file([(1, 0)], b"abcd"), "later.msg": EMPTY_MSG}),
         tables_ok() + msg_to_txt("m.msg") + "Message end not found\n", 1)
    case("input_missing", ["font.bin", "table.tbl", "gone.msg"], tables(),
         tables_ok() + msg_to_txt("gone.msg") + "File open error\n", 1)

    # The table files.
    case("font_missing", ["nofont.bin", "table.tbl", "a.msg"], tables(),
         BANNER + progress("reading font", "nofont.bin") + "File open error\n", 1)
    case("font_of_11_bytes", ["small.bin", "table.tbl", "a.msg"], tables(**{"small.bin": b"\0" * 11}),
         BANNER + progress("reading font", "small.bin") + "File too short\n", 1)
    case("font_shorter_than_its_slots", ["small.bin", "table.tbl", "a.msg"],
         tables(**{"small.bin": FONT[:2558]}),
         BANNER + progress("reading font", "small.bin") + "Font table too short\n", 1)
    case("table_big_endian_mark", ["font.bin", "be.tbl", "a.msg"],
         tables(**{"be.tbl": "\ufeff0080=00E9\r\n".encode("utf-16-be")}),
         BANNER + progress("reading font", "font.bin") + progress("reading table", "be.tbl") +
         "Table is not UNICODE\n", 1)
    case("table_lf_line_end", ["font.bin", "lf.tbl", "a.msg"],
         tables(**{"lf.tbl": unicode_text("0080=00E9\n0081=00E8\n")}),
         BANNER + progress("reading font", "font.bin") + progress("reading table", "lf.tbl") +
         "Expexted SPACE/REMARK/CARRIAGE RETURN not found\n", 1)

    po_cases()


PO_HEAD = ('msgid ""\n'
           'msgstr ""\n'
           '"Project-Id-Version: \\n"\n'
           '"PO-Revision-Date: \\n"\n'
           '"Last-Translator: \\n"\n'
           '"Language-Team: \\n"\n'
           '"Language: \\n"\n'
           '"MIME-Version: 1.0\\n"\n'
           '"Content-Type: text/plain; charset=UTF-8\\n"\n'
           '"Content-Transfer-Encoding: 8bit\\n"\n'
           f'"X-Generator: KALVO {VERSION}\\n"\n')


def po_entry(context, msgid_lines, msgstr='""', comment=None):
    """One entry as the tool writes it: a blank line, the comment, the keywords."""
    out = "\n"
    if comment:
        out += f"#. codes to keep: {comment}\n"
    out += f'msgctxt "{context}"\n'
    if len(msgid_lines) == 1:
        out += f'msgid "{msgid_lines[0]}"\n'
    else:
        out += 'msgid ""\n' + "".join(f'"{line}"\n' for line in msgid_lines)
    return out + f"msgstr {msgstr}\n"


def msg_to_po(name):
    return progress("MSG->PO", name)


def po_to_msg(name):
    return progress("PO->MSG", name)


def po_cases():
    """--po: message files to PO catalogs and back."""
    hello_po = (PO_HEAD +
                po_entry("00000001", ["Hi!\\n", "Café あい"]) +
                po_entry("0000002A", ["{{x}{FD07}\\n", "end\\n"], comment="{FD07}") +
                po_entry("FFFFFFFF", [""])).encode()
    case("po_msg_to_po", ["--po", "font.bin", "table.tbl", "hello.msg"],
         tables(**{"hello.msg": HELLO_MSG}),
         tables_ok() + msg_to_po("hello.msg") + done(), 0, {"hello.po": hello_po})
    case("po_po_to_msg", ["--po", "font.bin", "table.tbl", "hello.po"],
         tables(**{"hello.po": hello_po}),
         tables_ok() + po_to_msg("hello.po") + done(), 0, {"hello.new": HELLO_MSG})
    # Without --po nothing changes: a .po word is refused for its extension,
    # and a .msg word still gives its script text.
    case("po_word_without_option", ["font.bin", "table.tbl", "a.msg", "hello.po"],
         tables(**{"a.msg": EMPTY_MSG, "hello.po": hello_po}),
         tables_ok() + msg_to_txt("a.msg") + progress("????????", "hello.po") +
         "File extension not allowed\n", 1, {"a.txt": EMPTY_TXT})
    # With --po a script text still converts to a message file.
    case("po_option_keeps_txt", ["--po", "font.bin", "table.tbl", "e.msg", "f.txt"],
         tables(**{"e.msg": EMPTY_MSG, "f.txt": EMPTY_TXT}),
         tables_ok() + msg_to_po("e.msg") + txt_to_msg("f.txt") + done(), 0,
         {"e.po": PO_HEAD.encode(), "f.new": EMPTY_MSG})

    # An empty message, one of only control codes, one with '"' and '\', a
    # repeated ID, a character the table moves and a code without a
    # character: .msg -> .po -> .new in one run.
    odd_text = (b"\xff"                              # 1 byte: empty
                b"\xfd\x01\xfd\x02\xfd\x00\xfd\x03\xff"  # 9 bytes: codes only
                b'say "hi" \\o/\x80\x05\xff')           # 15 bytes
    odd_msg = message_file([(0x10, 0), (0x11, 1), (0x10, 10), (0x10, 10)],
                           odd_text)
    odd_msg = odd_msg + b"\0" * (-len(odd_msg) % 4)
    odd_po = (PO_HEAD +
              po_entry("00000010", [""]) +
              po_entry("00000011", ["{FD01}{FD02}\\n", "{FD03}"], comment="{FD01} {FD02} {FD03}") +
              po_entry("00000010#2", ['say \\"hi\\" \\\\o/é{0005}'], comment="{0005}") +
              po_entry("00000010#3", ['say \\"hi\\" \\\\o/é{0005}'], comment="{0005}")).encode()
    odd_new = message_file([(0x10, 0), (0x11, 1), (0x10, 10), (0x10, 25)],
                           odd_text + odd_text[10:])
    odd_new = odd_new + b"\0" * (-len(odd_new) % 4)
    case("po_round_trip_odd_messages", ["--po", "font.bin", "table.tbl", "odd.msg", "odd.po"],
         tables(**{"odd.msg": odd_msg}),
         tables_ok() + msg_to_po("odd.msg") + po_to_msg("odd.po") + done(), 0,
         {"odd.po": odd_po, "odd.new": odd_new})

    # A catalog as translators and gettext's tools leave it: translations,
    # a fuzzy entry and an untranslated one keep their original, strings
    # wrapped over lines, obsolete entries, other comments, CR LF line ends
    # on one entry, a header with more fields, lower-case hexadecimal.
    edited_po = ("# Translator's comment\n"
                 'msgid ""\n'
                 'msgstr ""\n'
                 '"Language: fr\\n"\n'
                 '"Content-Type: text/plain; charset=utf-8\\n"\n'
                 '"Plural-Forms: nplurals=2; plural=(n > 1);\\n"\n'
                 "\n"
                 "#. codes to keep: {FD01}\n"
                 "#: somewhere\n"
                 'msgctxt "0000002a"\n'
                 'msgid "{FD01}Hello"\n'
                 'msgstr ""\n'
                 '"{fd01}Sal"\n'
                 '"ut\\n"\n'
                 '  "é!"\n'
                 "\n"
                 "#, fuzzy, c-format\n"
                 "#| msgid \"Bye\"\n"
                 'msgctxt "00000001"\n'
                 'msgid "Bye!"\n'
                 'msgstr "Au revoir"\n'
                 "\n"
                 'msgctxt "00000002#2"\r\n'
                 'msgid "Tab\\there"\r\n'
                 'msgstr ""\r\n'
                 "\n"
                 "#, fuzzy\n"
                 '#~ msgctxt "00000003"\n'
                 '#~ msgid "Old"\n'
                 '#~ msgstr "Vieux"\n').encode()
    tab_font = font({**{c: c for c in range(0x20, 0x7F)}, 0x80: 0x0080, 9: 9})
    edited_new = message_file([(0x2A, 0), (1, 12), (2, 17)],
                              b"\xfd\x01Salut\xfd\x00\x80!\xff" + b"Bye!\xff" + b"Tab\there\xff")
    edited_new = edited_new + b"\0" * (-len(edited_new) % 4)
    case("po_edited_catalog", ["--po", "tab.bin", "table.tbl", "fr.po"],
         {"tab.bin": tab_font, "table.tbl": TABLE, "fr.po": edited_po},
         BANNER + progress("reading font", "tab.bin") + progress("reading table", "table.tbl") +
         po_to_msg("fr.po") + done(), 0, {"fr.new": edited_new})

    # Each refusal names the catalog's line; no .new is written.
    def entry(ctxt, msgid, msgstr='""'):
        return f'msgctxt "{ctxt}"\nmsgid "{msgid}"\nmsgstr {msgstr}\n'
    good = entry("00000001", "ok") + "\n"
    refusals = [
        ("po_refuses_charset",
         'msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=ISO-8859-1\\n"\n\n' + good,
         3, "Charset is not UTF-8"),
        ("po_refuses_plural_forms",
         good + 'msgctxt "00000002"\nmsgid "one"\nmsgid_plural "many"\nmsgstr[0] ""\n', 7,
         "Plural forms are not supported"),
        ("po_refuses_missing_msgctxt", good + 'msgid "no context"\nmsgstr ""\n', 5,
         "Entry without a valid msgctxt"),
        ("po_refuses_invalid_msgctxt", good + entry("0000001", "short"), 5,
         "Entry without a valid msgctxt"),
        ("po_refuses_bad_escape", good + entry("00000002", "a\\qb"), 6, "Invalid escape sequence"),
        ("po_refuses_bad_utf8", good + entry("00000002", "caf\udce9"), 6, "Invalid UTF-8 sequence"),
        ("po_body_fault_names_its_line",
         good + 'msgctxt "00000002"\nmsgid "x"\nmsgstr ""\n"fine\\n"\n"not \u3000here"\n', 9,
         "Character not found in table"),
        ("po_body_fault_wrong_hex_code", good + entry("00000002", "", '"{FD0x}"'), 7,
         "Wrong HEX code"),
        ("po_refuses_cut_entry", good + 'msgctxt "00000002"\nmsgid "x"\n', 6,
         "Unexpected end of file"),
    ]
    for name, text, line, message in refusals:
        case(name, ["--po", "font.bin", "table.tbl", "bad.po"],
             tables(**{"bad.po": text.encode("utf-8", "surrogateescape"),
                       "bad.new": b"an earlier message file"}),
             tables_ok() + po_to_msg("bad.po") + f"\nline {line}: {message}\n", 1)


if __name__ == "__main__":
    main()
