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

VERSION = "1.1.0"
BANNER = ("\nKALVO 1.1 - message script tool\n"
          "Converts the messages of a Nintendo DS game to editable script text and back\n\n")
USAGE = ("Usage: KALVO fonttbl tablename filename [filename [...]]\n\n"
         "* 'fonttbl' is the font table used by the game\n"
         "* 'tablename' is the table of conversion\n"
         "* create the '.txt' file from the '.msg' file\n"
         "* create the '.new' file from the '.txt' file\n"
         "* multiple filenames and wildcards are permitted\n")
OPTIONS = ("\nOptions, before 'fonttbl':\n"
           "  --check     report every fault of the files, write nothing\n"
           "  --column-unit=utf16|utf8|char\n"
           "              how --check counts columns: UTF-16 units (the default), UTF-8 bytes, characters\n"
           "  --help      show this text\n"
           "  --language=LL  with --po, the language of the catalogs made ('fr', 'pt_BR')\n"
           "  --max-line=N, --max-lines=N\n"
           "              with --check, warn where a line of a message holds more than N characters,\n"
           "              or a message more than N lines; with --po, both give each entry the\n"
           "              max-length flag that Weblate checks\n"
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


def backup(name):
    """The line under a file's progress line that names the backup made."""
    return f"  backup: '{name}'\n"


def done():
    return "\nDone\n"


def case(name, args, files, stdout, status, expect=None, only=None, setup=None, check=None):
    folder = CASES / name
    folder.mkdir(parents=True)
    if only:
        (folder / "only").write_text(only + "\n")
    for script, text in (("setup", setup), ("check", check)):
        if text:
            (folder / script).write_text("set -eu\n" + text + "\n", encoding="utf-8")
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
    # An option after the file words is refused before anything is read, so
    # that no earlier word is converted the wrong way; "--" ends the options.
    edited_txt = HELLO_TXT.replace("Hi!".encode("utf-16-le"), "Hej!".encode("utf-16-le"))
    for name, words in (("option_after_file_words", ["a.msg", "--po"]),
                        ("option_among_file_words", ["a.msg", "--check", "b.msg"]),
                        ("dash_dash_word_after_file_words", ["a.msg", "--"])):
        case(name, ["font.bin", "table.tbl", *words],
             tables(**{"a.msg": HELLO_MSG, "a.txt": edited_txt}), BANNER + USAGE, 1)
    case("dash_dash_ends_options", ["--po", "--", "font.bin", "table.tbl", "--a.txt"],
         tables(**{"--a.txt": HELLO_TXT}), tables_ok() + txt_to_msg("--a.txt") + done(), 0,
         {"--a.new": HELLO_MSG})
    case("dash_dash_after_tables", ["font.bin", "table.tbl", "--", "--a.msg"],
         tables(**{"--a.msg": HELLO_MSG}), tables_ok() + msg_to_txt("--a.msg") + done(), 0,
         {"--a.txt": HELLO_TXT})
    case("dash_dash_alone_after_tables", ["font.bin", "table.tbl", "--"], tables(),
         BANNER + USAGE, 1)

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
         tables_ok() + msg_to_txt("a.msg") + backup("a.txt.bak") + msg_to_txt("a.msg") + done(), 0,
         {"a.txt": EMPTY_TXT, "a.txt.bak": b"old contents, longer than the new file"})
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

    manual_cases()
    replace_cases()
    check_cases()
    po_cases()


def manual_cases():
    """What the manual tells a translator about wildcards and script faults."""
    two_msgs = tables(**{"a.msg": EMPTY_MSG, "b.msg": EMPTY_MSG})
    # A pattern that matches nothing stays as it is and is then opened as a name.
    case("wildcard_without_match_is_opened", ["font.bin", "table.tbl", "zz*.msg"], two_msgs,
         tables_ok() + msg_to_txt("zz*.msg") + "File open error\n", 1)
    # The tool's own matching follows the system: letter case counts on POSIX
    # systems and not on Windows, while extensions never care.
    case("wildcard_case_posix", ["font.bin", "table.tbl", "*.MSG"], two_msgs,
         tables_ok() + msg_to_txt("*.MSG") + "File open error\n", 1, only="posix")
    case("wildcard_case_windows", ["font.bin", "table.tbl", "*.MSG"], two_msgs,
         tables_ok() + msg_to_txt("a.msg") + msg_to_txt("b.msg") + done(), 0,
         {"a.txt": EMPTY_TXT, "b.txt": EMPTY_TXT}, only="windows")
    # Only '*' and '?' make a word a pattern: brackets alone are part of a name.
    case("bracket_word_is_a_name", ["font.bin", "table.tbl", "[ab].msg"], two_msgs,
         tables_ok() + msg_to_txt("[ab].msg") + "File open error\n", 1)

    # The commonest faults of an edited script.
    crlf = ":00000002:\r\n\r\n[00000001]\r\nHi\r\nthere{end}\r\n\r\n[00000002]\r\nBye{end}\r\n"
    script_faults = [
        # Saved with LF line ends: the first line already lacks its CR.
        ("script_saved_with_lf", crlf.replace("\r\n", "\n"), 1, "Expected CARRIAGE RETURN not found"),
        # One LF without its CR inside a message is a character, and no font has it.
        ("script_lone_lf_in_message", crlf.replace("Hi\r\n", "Hi\n"), 4,
         "Character not found in table"),
        # Without its {end}, a message swallows the next ID line as text, and the
        # missing message is noticed only at the end of the file.
        ("script_end_mark_deleted", crlf.replace("there{end}", "there"), 9, "Unexpected end of file"),
    ]
    for name, text, line, message in script_faults:
        case(name, ["font.bin", "table.tbl", "s.txt"], tables(**{"s.txt": unicode_text(text)}),
             tables_ok() + txt_to_msg("s.txt") + f"\nline {line}: {message}\n", 1)


def replace_cases():
    """Replacing outputs: backups of edited scripts, modes, links, names, special inputs."""
    edited = HELLO_TXT.replace("Hi!".encode("utf-16-le"), "Hej!".encode("utf-16-le"))
    args = ["font.bin", "table.tbl"]
    # An edited script is kept under the first free name of its backup series
    # (an older backup stays); converting again, to the same bytes, makes no
    # backup, so the edits stay in it.
    case("backup_of_edited_script", args + ["a.msg", "a.msg"],
         tables(**{"a.msg": HELLO_MSG, "a.txt": edited, "a.txt.bak": b"an older backup"}),
         tables_ok() + msg_to_txt("a.msg") + backup("a.txt.bak2") + msg_to_txt("a.msg") + done(),
         0, {"a.txt": HELLO_TXT, "a.txt.bak2": edited})
    # The series goes on past every name taken; where the latest backup holds
    # the same bytes as the script, no new one is made.
    case("backup_series_goes_on", args + ["a.msg"],
         tables(**{"a.msg": HELLO_MSG, "a.txt": edited, "a.txt.bak": b"first edits",
                   "a.txt.bak2": b"second edits", "a.txt.bak3": b"third edits"}),
         tables_ok() + msg_to_txt("a.msg") + backup("a.txt.bak4") + done(), 0,
         {"a.txt": HELLO_TXT, "a.txt.bak4": edited})
    case("same_backup_not_made_twice", args + ["a.msg"],
         tables(**{"a.msg": HELLO_MSG, "a.txt": edited, "a.txt.bak": b"first edits",
                   "a.txt.bak2": edited}),
         tables_ok() + msg_to_txt("a.msg") + done(), 0, {"a.txt": HELLO_TXT})
    case("no_backup_of_same_script", args + ["a.msg"],
         tables(**{"a.msg": HELLO_MSG, "a.txt": HELLO_TXT}),
         tables_ok() + msg_to_txt("a.msg") + done(), 0)
    case("no_backup_of_message_file", args + ["a.txt"],
         tables(**{"a.txt": HELLO_TXT, "a.new": b"an older message file"}),
         tables_ok() + txt_to_msg("a.txt") + done(), 0, {"a.new": HELLO_MSG})
    # A folder takes a name of the series as a file does.
    case("backup_beside_a_folder", args + ["a.msg"],
         tables(**{"a.msg": HELLO_MSG, "a.txt": edited, "a.txt.bak/note": b"a folder"}),
         tables_ok() + msg_to_txt("a.msg") + backup("a.txt.bak2") + done(), 0,
         {"a.txt": HELLO_TXT, "a.txt.bak2": edited})
    # A backup that cannot be made keeps the script as it is.
    long_stem = "n" * 251  # a name of 255 bytes with its extension
    case("backup_name_too_long_keeps_script", args + [long_stem + ".msg"],
         tables(**{long_stem + ".msg": HELLO_MSG, long_stem + ".txt": edited}),
         tables_ok() + msg_to_txt(long_stem + ".msg") + "File create error\n", 1, only="posix")
    # Every name the system takes is an output name, the longest included.
    case("longest_names", args + [long_stem + ".msg", "m" * 251 + ".txt"],
         tables(**{long_stem + ".msg": HELLO_MSG, "m" * 251 + ".txt": HELLO_TXT}),
         tables_ok() + msg_to_txt(long_stem + ".msg") + txt_to_msg("m" * 251 + ".txt") + done(), 0,
         {long_stem + ".txt": HELLO_TXT, "m" * 251 + ".new": HELLO_MSG}, only="posix")
    # A failed run leaves no backup: the second file fails, its script stays.
    case("failed_file_makes_no_backup", args + ["a.msg", "b.msg"],
         tables(**{"a.msg": EMPTY_MSG, "a.txt": edited,
                   "b.msg": message_file([(1, 0)], b"abcd"), "b.txt": edited}),
         tables_ok() + msg_to_txt("a.msg") + backup("a.txt.bak") + msg_to_txt("b.msg") +
         "Message end not found\n", 1,
         {"a.txt": EMPTY_TXT, "a.txt.bak": edited})
    # Permission bits carry over to the new file; the backup keeps its own.
    case("mode_kept_on_replace", args + ["a.msg", "b.txt"],
         tables(**{"a.msg": HELLO_MSG, "a.txt": edited, "b.txt": HELLO_TXT, "b.new": b"old"}),
         tables_ok() + msg_to_txt("a.msg") + backup("a.txt.bak") + txt_to_msg("b.txt") + done(),
         0, {"a.txt": HELLO_TXT, "a.txt.bak": edited, "b.new": HELLO_MSG}, only="posix",
         setup="chmod 600 a.txt\nchmod 640 b.new",
         check='[ "$(stat -c %a a.txt a.txt.bak b.new | tr "\\n" " ")" = "600 600 640 " ]')
    # A symbolic link is written through; it stays a link. One that points at
    # no file yet creates that file.
    case("symbolic_link_written_through", args + ["a.msg", "b.msg"],
         tables(**{"a.msg": HELLO_MSG, "b.msg": EMPTY_MSG, "real/a.txt": edited}),
         tables_ok() + msg_to_txt("a.msg") + backup("real/a.txt.bak") + msg_to_txt("b.msg") +
         done(), 0, {"real/a.txt": HELLO_TXT, "real/a.txt.bak": edited, "real/b.txt": EMPTY_TXT},
         only="posix", setup="ln -s real/a.txt a.txt\nln -s real/b.txt b.txt",
         check='[ "$(readlink a.txt) $(readlink b.txt)" = "real/a.txt real/b.txt" ]')
    # An output name that is no regular file, or a link that would make the
    # run write into one of its own inputs or that leads nowhere, is refused
    # with nothing touched.
    refused = (("output_fifo", ["a.msg"], {"a.msg": HELLO_MSG}, "mkfifo a.txt", "[ -p a.txt ]",
                msg_to_txt("a.msg")),
               # A FIFO of the case's own, not /dev/null: a build that writes
               # through such a link must not harm the machine it is tried on.
               ("output_link_to_fifo", ["a.txt"], {"a.txt": HELLO_TXT},
                "mkfifo pipe\nln -s pipe a.new", "[ -L a.new ] && [ -p pipe ]", txt_to_msg("a.txt")),
               ("output_link_to_own_input", ["a.txt"], {"a.txt": HELLO_TXT}, "ln -s a.txt a.new",
                "[ -L a.new ]", txt_to_msg("a.txt")),
               ("output_link_to_later_input", ["a.txt", "b.txt"],
                {"a.txt": HELLO_TXT, "b.txt": edited}, "ln -s b.txt a.new", "[ -L a.new ]",
                txt_to_msg("a.txt")),
               ("output_link_to_table", ["a.txt"], {"a.txt": HELLO_TXT}, "ln -s table.tbl a.new",
                "[ -L a.new ]", txt_to_msg("a.txt")),
               ("output_link_loop", ["a.msg"], {"a.msg": HELLO_MSG}, "ln -s b.txt a.txt\nln -s a.txt b.txt",
                "[ -L a.txt ]", msg_to_txt("a.msg")))
    for name, words, files, setup, check, line in refused:
        case(name, args + words, tables(**files), tables_ok() + line + "File create error\n", 1,
             only="posix", setup=setup, check=check)
    # A script marked read-only (Wine shows a file without write bits so) is
    # refused where a new file would take its place.
    case("read_only_script_refused_windows", args + ["a.msg"],
         tables(**{"a.msg": HELLO_MSG, "a.txt": edited}),
         tables_ok() + msg_to_txt("a.msg") + "File create error\n", 1, only="windows",
         setup="chmod 444 a.txt")
    # An unchanged message file is left as it is, as a script is.
    case("unchanged_message_file_left_alone", args + ["a.txt"],
         tables(**{"a.txt": HELLO_TXT, "a.new": HELLO_MSG}),
         tables_ok() + txt_to_msg("a.txt") + done(), 0, only="posix",
         setup="touch -d @946684800 a.new", check='[ "$(stat -c %Y a.new)" = 946684800 ]')
    # New outputs and taken names in turn: a name taken after a new output
    # (an edited script, a link to a file not made yet) is looked at as the
    # first one is, and backed up or written through.
    case("new_outputs_then_taken_names", args + ["a.msg", "c.msg", "d.msg", "b.msg"],
         tables(**{"a.msg": HELLO_MSG, "b.msg": EMPTY_MSG, "c.msg": HELLO_MSG, "c.txt": edited,
                   "d.msg": EMPTY_MSG}),
         tables_ok() + msg_to_txt("a.msg") + msg_to_txt("c.msg") + backup("c.txt.bak") +
         msg_to_txt("d.msg") + msg_to_txt("b.msg") + done(), 0,
         {"a.txt": HELLO_TXT, "c.txt": HELLO_TXT, "c.txt.bak": edited, "d.txt": EMPTY_TXT,
          "real/b.txt": EMPTY_TXT},
         only="posix", setup="mkdir real\nln -s real/b.txt b.txt",
         check='[ "$(readlink b.txt)" = real/b.txt ]')
    # A hidden temporary that a run now gone left (no run holds it locked) is
    # removed by the next run that writes an output in its folder; a link of
    # such a name is no temporary and stays. In a small folder, and in one of
    # 2,000 entries, which a run reads beside its start.
    for name, fillers in (("hidden_temporary_of_a_gone_run_removed", 0),
                          ("hidden_temporary_in_a_large_folder_removed", 2000)):
        make = f'for i in $(seq 1 {fillers}); do : >"filler$i"; done\n' if fillers else ""
        drop = f'[ "$(ls filler* | wc -l)" = {fillers} ] && rm filler*\n' if fillers else ""
        case(name, args + ["a.msg", "b.msg"], tables(**{"a.msg": HELLO_MSG, "b.msg": EMPTY_MSG}),
             tables_ok() + msg_to_txt("a.msg") + msg_to_txt("b.msg") + done(), 0,
             {"a.txt": HELLO_TXT, "b.txt": EMPTY_TXT}, only="posix",
             setup=make + "printf 'cut short' >.kalvo-abcdefgh\nln -s a.msg .kalvo-linkedxx",
             check=drop + '[ ! -e .kalvo-abcdefgh ] && [ -L .kalvo-linkedxx ]')
    # Inputs that are no regular file are refused at once, without reading.
    case("fifo_input", args + ["f.msg"], tables(),
         tables_ok() + msg_to_txt("f.msg") + "File open error\n", 1, only="posix",
         setup="mkfifo f.msg")
    case("device_input", args + ["z.msg"], tables(),
         tables_ok() + msg_to_txt("z.msg") + "File open error\n", 1, only="posix",
         setup="ln -s /dev/zero z.msg")


def checking(name):
    return progress("checking", name)


def checked(files, errors, warnings):
    def n(count, what):
        return f"{count} {what}" + ("" if count == 1 else "s")
    return f"\nChecked {n(files, 'file')}: {n(errors, 'error')}, {n(warnings, 'warning')}\n"


def no_original(name):
    return (f"{name}:1:1: note: IDs and control codes not compared: no message file of the same "
            "name lies beside the script\n")


def check_cases():
    """--check: every fault of every file, one line each, nothing written."""
    check = ["--check", "font.bin", "table.tbl"]
    not_in_table = "Character not found in table"
    neither = ": neither the font nor the table has it"

    # A clean script beside its original, and a clean message file: no report.
    case("check_clean_files", check + ["hello.txt", "hello.msg"],
         tables(**{"hello.txt": HELLO_TXT, "hello.msg": HELLO_MSG}),
         tables_ok() + checking("hello.txt") + checking("hello.msg") + checked(2, 0, 0), 0)

    # Faults in six different messages, each reported on its own line; the
    # reading resumes at the next message start (an ID line after a blank
    # line, or the ID line right after a broken line before one).
    faults = unicode_text(":00000007:\r\n"
                          "\r\n[00000001]\r\nIt\u2019s fine{end}\r\n"
                          "\r\n[00000002]\r\nFine.{end}\r\noops\r\n"
                          "[00000003]\r\nA\u00a0B{end}\r\n"
                          "\r\n[0000000G]\r\n{end}\r\n"
                          "\r\n[00000005]\r\nTab\there{end}\r\n"
                          "\r\n[00000006]\r\nSmile \U0001F600{end}\r\n"
                          "\r\n[00000007]\r\n{FD0}{end}\r\n")
    case("check_script_faults", check + ["faults.txt"], tables(**{"faults.txt": faults}),
         tables_ok() + checking("faults.txt") + no_original("faults.txt") +
         f"faults.txt:4:3: error: {not_in_table}: '\u2019' U+2019{neither}\n"
         "faults.txt:8:1: error: Expected START ID not found: found 'o' U+006F at the start of "
         "the line; before an ID line only empty lines and ';' remarks may stand\n"
         f"faults.txt:10:2: error: {not_in_table}: U+00A0 NO-BREAK SPACE{neither}\n"
         "faults.txt:12:9: error: Wrong ID value: found 'G' U+0047; an ID line reads [IIIIIIII], "
         "eight hexadecimal digits\n"
         f"faults.txt:16:4: error: {not_in_table}: U+0009 TAB{neither}\n"
         f"faults.txt:19:7: error: {not_in_table}: '\U0001F600' U+1F600 (UTF-16 units D83D DE00)"
         f"{neither}\n"
         "faults.txt:22:5: error: Wrong HEX code: found '}' U+007D; a '{' opens {XXXX}, {{ or "
         "{end}; write a lone '{' as {{\n" + checked(1, 7, 0), 1)

    # Columns in the unit an editor counts: UTF-16 units (the default), bytes
    # of the line in UTF-8 (vim), characters (emacs); accented, Japanese and
    # emoji lines, and several faults on one line.
    cols = unicode_text(":00000003:\r\n"
                        "\r\n[00000001]\r\nCaf\u00e9 \u2019 ok{end}\r\n"
                        "\r\n[00000002]\r\n\u3042\u3044\u3042\u3044\u2019{end}\r\n"
                        "\r\n[00000003]\r\n\U0001F600 x\u2019 \u00e9{FD0x}{end}\r\n")
    for unit, columns in (("utf16", (6, 5, 1, 5, 12)), ("utf8", (7, 13, 1, 7, 17)),
                          ("char", (6, 5, 1, 4, 11))):
        args = ["--check"] + ([f"--column-unit={unit}"] if unit != "utf16" else []) + check[1:]
        case(f"check_columns_{unit}", args + ["cols.txt"], tables(**{"cols.txt": cols}),
             tables_ok() + checking("cols.txt") + no_original("cols.txt") +
             f"cols.txt:4:{columns[0]}: error: {not_in_table}: '\u2019' U+2019{neither}\n"
             f"cols.txt:7:{columns[1]}: error: {not_in_table}: '\u2019' U+2019{neither}\n"
             f"cols.txt:10:{columns[2]}: error: {not_in_table}: '\U0001F600' U+1F600 (UTF-16 "
             f"units D83D DE00){neither}\n"
             f"cols.txt:10:{columns[3]}: error: {not_in_table}: '\u2019' U+2019{neither}\n"
             f"cols.txt:10:{columns[4]}: error: Wrong HEX code: found 'x' U+0078; a '{{' opens "
             "{XXXX}, {{ or {end}; write a lone '{' as {{\n" + checked(1, 5, 0), 1)

    # Lines as editors count them: after a fault that stops on a line end's
    # CR the count does not drift, and a lone LF in a body ends a line (with
    # the CR LF fix).
    drift = unicode_text(":00000004:\r\n\r\n[00000001]\r\nOne{end\r\n"
                         "\r\n[00000002]\r\nTwo{\r\nmore{end}\r\n"
                         "\r\n[00000003]\r\nA\nB\u00a0C{end}\r\n"
                         "\r\n[00000004]\r\nFour\u2019{end}\r\n")
    brace_hint = "a '{' opens {XXXX}, {{ or {end}; write a lone '{' as {{"
    case("check_editor_lines", check + ["drift.txt"], tables(**{"drift.txt": drift}),
         tables_ok() + checking("drift.txt") + no_original("drift.txt") +
         "drift.txt:4:8: error: Expected END MARK not found: found U+000D CARRIAGE RETURN where "
         "'}' must close {end\n"
         f"drift.txt:7:5: error: Wrong HEX code: found U+000D CARRIAGE RETURN; {brace_hint}\n"
         f"drift.txt:11:2: error: {not_in_table}: U+000A LINE FEED: a LINE FEED without "
         "CARRIAGE RETURN: a line break is CR LF; save the file with Windows CR LF line ends\n"
         f"drift.txt:12:2: error: {not_in_table}: U+00A0 NO-BREAK SPACE{neither}\n"
         f"drift.txt:15:5: error: {not_in_table}: '\u2019' U+2019{neither}\n" +
         checked(1, 5, 0), 1)
    # Reading resumes only where a message can start: "[whispers] hi" after a
    # blank line is text; a damaged ID line after a faulty message is still
    # reported, and a damaged ID line counts as its message.
    resume = unicode_text(":00000004:\r\n\r\n[00000001]\r\nOne{FD0}\r\n"
                          "\r\n[whispers] hi\r\nstill one{end}\r\n"
                          "\r\n[0000000G]\r\nTwo{end}\r\n"
                          "\r\n[00000003]\r\nThree{end}\r\n"
                          "\r\n00000004]\r\nFour{end}\r\n")
    case("check_resumes_at_a_message_start", check + ["resume.txt"],
         tables(**{"resume.txt": resume}),
         tables_ok() + checking("resume.txt") + no_original("resume.txt") +
         f"resume.txt:4:8: error: Wrong HEX code: found '}}' U+007D; {brace_hint}\n"
         "resume.txt:9:9: error: Wrong ID value: found 'G' U+0047; an ID line reads [IIIIIIII], "
         "eight hexadecimal digits\n"
         "resume.txt:15:1: error: Expected START ID not found: found '0' U+0030 at the start of "
         "the line; before an ID line only empty lines and ';' remarks may stand\n" +
         checked(1, 3, 0), 1)
    # Every character fault of a message, on one line.
    quotes = unicode_text(":00000001:\r\n\r\n[00000001]\r\n"
                          "It\u2019s \u2026 \u201cok\u201d{end}\r\n")
    case("check_every_character_fault", check + ["q.txt"], tables(**{"q.txt": quotes}),
         tables_ok() + checking("q.txt") + no_original("q.txt") +
         f"q.txt:4:3: error: {not_in_table}: '\u2019' U+2019{neither}\n"
         f"q.txt:4:6: error: {not_in_table}: '\u2026' U+2026{neither}\n"
         f"q.txt:4:8: error: {not_in_table}: '\u201c' U+201C{neither}\n"
         f"q.txt:4:11: error: {not_in_table}: '\u201d' U+201D{neither}\n" + checked(1, 4, 0), 1)
    # An END MARK in another letter case or with a space, and a last {end}
    # without a line end.
    ends = unicode_text(":00000004:\r\n\r\n[00000001]\r\nOne{End}\r\n"
                        "\r\n[00000002]\r\nTwo{END}\r\n"
                        "\r\n[00000003]\r\nThree{ end}\r\n"
                        "\r\n[00000004]\r\nFour{end}")
    lower = "the END MARK is written {end}, in lower case and without spaces"
    case("check_end_mark_hints", check + ["ends.txt"], tables(**{"ends.txt": ends}),
         tables_ok() + checking("ends.txt") + no_original("ends.txt") +
         f"ends.txt:4:6: error: Wrong HEX code: found 'n' U+006E; {lower}\n"
         f"ends.txt:7:6: error: Wrong HEX code: found 'N' U+004E; {lower}\n"
         f"ends.txt:10:7: error: Wrong HEX code: found U+0020 SPACE; {lower}\n"
         "ends.txt:13:10: error: Unexpected end of file: the last {end} needs a line end after "
         "it: add CR LF (press Enter after it)\n" + checked(1, 4, 0), 1)
    # Against the original: the message missing or added named, and an
    # original that cannot be read said so.
    three = message_file([(1, 0), (2, 2), (3, 4)], b"A\xff" b"B\xff" b"C\xff")
    case("check_original_ids", check + ["gone.txt", "added.txt", "short.txt", "bad.txt"],
         tables(**{"gone.msg": three, "added.msg": three, "short.msg": three,
                   "bad.msg": struct.pack("<III", 0x24, 0, 0),
                   "gone.txt": unicode_text(":00000002:\r\n\r\n[00000001]\r\nA{end}\r\n"
                                            "\r\n[00000003]\r\nC{end}\r\n"),
                   "added.txt": unicode_text(":00000004:\r\n\r\n[00000001]\r\nA{end}\r\n"
                                             "\r\n[00000005]\r\nE{end}\r\n"
                                             "\r\n[00000002]\r\nB{end}\r\n"
                                             "\r\n[00000003]\r\nC{end}\r\n"),
                   "short.txt": unicode_text(":00000002:\r\n\r\n[00000001]\r\nA{end}\r\n"
                                             "\r\n[00000002]\r\nB{end}\r\n"),
                   "bad.txt": unicode_text(":00000001:\r\n\r\n[00000001]\r\nA{end}\r\n")}),
         tables_ok() + checking("gone.txt") +
         "gone.txt:1:1: warning: Number of messages differs from the original: line 1 counts 2, "
         "the original 'gone.msg' holds 3\n"
         "gone.txt:6:1: warning: ID differs from the original: message 2 has the ID [00000003], "
         "the original 'gone.msg' has [00000002] there: the original's message [00000002] is "
         "missing before it\n" + checking("added.txt") +
         "added.txt:1:1: warning: Number of messages differs from the original: line 1 counts 4, "
         "the original 'added.msg' holds 3\n"
         "added.txt:6:1: warning: ID differs from the original: message 2 has the ID [00000005], "
         "the original 'added.msg' has [00000002] there: the message [00000005] is not in the "
         "original here\n" + checking("short.txt") +
         "short.txt:1:1: warning: Number of messages differs from the original: line 1 counts 2, "
         "the original 'short.msg' holds 3; its message [00000003] is missing at the end\n" +
         checking("bad.txt") +
         "bad.txt:1:1: note: IDs and control codes not compared: 'bad.msg': the message file "
         "beside the script cannot be read as the conversion reads it\n" + checked(4, 0, 5), 0)

    # The text box: the first character past --max-line on each line (a HEX
    # code of a character counts one, a control code none), the first line
    # past --max-lines in a message.
    box = unicode_text(":00000002:\r\n\r\n[00000001]\r\nHello{FD01}, world!\r\n"
                       "Ok {0041}{{ \u00e9\u3042 fine\r\nthree\r\nfour{end}\r\n"
                       "\r\n[00000002]\r\nshort\r\n{end}\r\n")
    wide = ("warning: Line longer than the text box: in message [00000001] this is character 11 "
            "of its line; the text box holds 10 (--max-line)\n")
    case("check_text_box", ["--check", "--max-line=10", "--max-lines=3"] + check[1:] + ["box.txt"],
         tables(**{"box.txt": box}),
         tables_ok() + checking("box.txt") + no_original("box.txt") +
         "box.txt:4:17: " + wide + "box.txt:5:17: " + wide +
         "box.txt:7:1: warning: More lines than the text box: message [00000001] has a line 4 "
         "here; the text box holds 3 (--max-lines)\n" + checked(1, 0, 3), 0)

    # A deleted {end}: one error, at the end of the last line of the message
    # that lost it, and none at the end of the file.
    missing_end = unicode_text(":00000003:\r\n\r\n[00000001]\r\nOne{end}\r\n"
                               "\r\n[00000002]\r\nTwo\r\n\r\n[00000003]\r\nThree{end}\r\n")
    case("check_missing_end_mark", check + ["cut.txt"], tables(**{"cut.txt": missing_end}),
         tables_ok() + checking("cut.txt") + no_original("cut.txt") +
         "cut.txt:7:4: error: Message without its {end}: message [00000002] runs on into the ID "
         "line [00000003] below: write {end} at the end of its last line\n" + checked(1, 1, 0), 1)

    # The table shows font character 0090, which no font slot holds, as 'ñ'.
    case("check_not_in_font", ["--check", "font.bin", "n.tbl", "n.txt"],
         tables(**{"n.tbl": unicode_text("0090=00F1\r\n"),
                   "n.txt": unicode_text(":00000001:\r\n\r\n[00000001]\r\nEspa\u00f1a{end}\r\n")}),
         BANNER + progress("reading font", "font.bin") + progress("reading table", "n.tbl") +
         checking("n.txt") + no_original("n.txt") +
         "n.txt:4:5: error: Character not found in font: '\u00f1' U+00F1: the table shows font "
         "character 0090 as it, and no font slot that a message can hold has 0090\n" +
         checked(1, 1, 0), 1)

    # Line ends and encodings: one report for the whole file, with the fix.
    fix = ": save it as UTF-16 LE with a byte-order mark (\"Unicode\")"
    case("check_line_ends_and_encodings",
         check + ["lf.txt", "cr.txt", "utf8bom.txt", "utf8.txt", "be.txt"],
         tables(**{"lf.txt": unicode_text(":00000001:\n\n[00000001]\nA{end}\n"),
                   "cr.txt": unicode_text(":00000001:\r\r[00000001]\rA{end}\r"),
                   "utf8bom.txt": "\ufeff:00000001:\r\n".encode("utf-8"),
                   "utf8.txt": ":00000001:\r\n\r\n[00000001]\r\nCafé{end}\r\n".encode("utf-8"),
                   "be.txt": "\ufeff:00000000:\r\n".encode("utf-16-be")}),
         tables_ok() + checking("lf.txt") + no_original("lf.txt") +
         "lf.txt:1:11: error: Expected CARRIAGE RETURN not found: the file uses LF line ends "
         "throughout: save it with Windows CR LF line ends\n" + checking("cr.txt") +
         no_original("cr.txt") +
         "cr.txt:1:11: error: Expected LINE FEED not found: the file uses lone CR line ends "
         "throughout: save it with Windows CR LF line ends\n" + checking("utf8bom.txt") +
         no_original("utf8bom.txt") +
         f"utf8bom.txt:1:1: error: File is not UNICODE: the file is UTF-8 with a byte-order mark{fix}\n" +
         checking("utf8.txt") + no_original("utf8.txt") +
         f"utf8.txt:1:1: error: File is not UNICODE: the file is UTF-8 without a byte-order mark{fix}\n" +
         checking("be.txt") + no_original("be.txt") +
         f"be.txt:1:1: error: File is not UNICODE: the file is UTF-16 big-endian{fix}\n" +
         checked(5, 5, 0), 1)

    # A broken count: the messages are still read, from every line that begins with '['.
    case("check_broken_count", check + ["count.txt"],
         tables(**{"count.txt": unicode_text(":0000000Z:\r\n\r\n[00000001]\r\nA\u2019{end}\r\n"
                                             "\r\n[00000002]\r\nok{end}\r\n")}),
         tables_ok() + checking("count.txt") + no_original("count.txt") +
         "count.txt:1:9: error: Wrong TOTAL value: found 'Z' U+005A; line 1 reads :NNNNNNNN:, the "
         "number of messages in eight hexadecimal digits\n"
         f"count.txt:4:2: error: {not_in_table}: '\u2019' U+2019{neither}\n" + checked(1, 2, 0), 1)

    # Warnings alone leave the status 0: ID lines the count leaves unread...
    case("check_unread_id_lines", check + ["more.txt"],
         tables(**{"more.txt": unicode_text(":00000001:\r\n\r\n[00000001]\r\nA{end}\r\n"
                                            "\r\n[00000002]\r\nB{end}\r\n"
                                            "\r\n[00000003]\r\nC{end}\r\n")}),
         tables_ok() + checking("more.txt") + no_original("more.txt") +
         "more.txt:6:1: warning: ID lines after the last counted message: 2 ID lines from here on "
         "are never read: line 1 counts 1; make it :00000003: to include them\n" +
         checked(1, 0, 1), 0)
    # ...a script that differs from its original message file beside it (any letter case)...
    original = message_file([(1, 0), (2, 4), (3, 6)], b"A\xfd\x01\xff" b"B\xff" b"C\xff")
    case("check_against_original", check + ["X.TXT"],
         tables(**{"X.MSG": original,
                   "X.TXT": unicode_text(":00000002:\r\n\r\n[00000001]\r\nA{FD02}{end}\r\n"
                                         "\r\n[00000009]\r\nB{end}\r\n")}),
         tables_ok() + checking("X.TXT") +
         "X.TXT:1:1: warning: Number of messages differs from the original: line 1 counts 2, the "
         "original 'X.MSG' holds 3\n"
         "X.TXT:4:2: warning: Control codes differ from the original: message [00000001] has "
         "{FD02}, the original 'X.MSG' has {FD01}\n"
         "X.TXT:6:1: warning: ID differs from the original: message 2 has the ID [00000009], the "
         "original 'X.MSG' has [00000002] there: an ID was changed, or messages were added, "
         "removed or moved\n" + checked(1, 0, 3), 0)
    # ...an ID line after a blank line swallowed by the message above, where
    # the count still comes out right...
    case("check_swallowed_id_line", check + ["s.txt"],
         tables(**{"s.txt": unicode_text(":00000002:\r\n\r\n[00000001]\r\nOne{{end}\r\n"
                                         "\r\n[00000002]\r\nTwo{end}\r\n"
                                         "\r\n[00000003]\r\nThree{end}\r\n")}),
         tables_ok() + checking("s.txt") + no_original("s.txt") +
         "s.txt:6:1: warning: ID line read as message text: [00000002] is read as text of message "
         "[00000001]: is the {end} of that message missing?; {{end} is the text '{end}', not the "
         "END MARK: write {end}\n" + checked(1, 0, 1), 0)
    # Where names have a letter case, the original is found in any.
    case("check_original_in_another_case_posix", check + ["a.txt"],
         tables(**{"a.MsG": EMPTY_MSG, "a.txt": unicode_text(":00000001:\r\n[00000001]\r\n{end}\r\n")}),
         tables_ok() + checking("a.txt") +
         "a.txt:1:1: warning: Number of messages differs from the original: line 1 counts 1, the "
         "original 'a.MsG' holds 0; the message [00000001] is not in it\n" + checked(1, 0, 1), 0,
         only="posix")
    # ...and a character that comes back as another code: 'A' is in slots 0x41 and 0x80.
    dup_font = font({**{c: c for c in range(0x20, 0x7F)}, 0x80: 0x41})
    why = "(the font holds its character in several slots, or the table maps several font " \
          "characters to it)"
    case("check_character_comes_back_as_another",
         ["--check", "dup.bin", "table.tbl", "a.txt", "b.msg"],
         {"dup.bin": dup_font, "table.tbl": TABLE,
          "a.txt": unicode_text(":00000001:\r\n\r\n[00000001]\r\nbAbA{end}\r\n"),
          "b.msg": message_file([(1, 0)], b"bAbA\xff\0\0\0")},
         BANNER + progress("reading font", "dup.bin") + progress("reading table", "table.tbl") +
         checking("a.txt") + no_original("a.txt") +
         "a.txt:4:2: warning: Character comes back as another message code: 'A' U+0041 is "
         f"written for the codes 0041, 0080 and read back as 0080 only {why}\n" +
         checking("b.msg") +
         "b.msg:1:1: warning: Character comes back as another message code: index entry 1 (ID "
         "[00000001]): the code 0041 at byte offset 0x11 is written as 'A' U+0041, which is read "
         f"back as 0080 {why}\n" + checked(2, 0, 2), 0)

    # Message files: each fault with its index entry and byte offsets.
    case("check_message_files", check + ["idx.msg", "two.msg"],
         tables(**{"idx.msg": struct.pack("<III", 0x24, 0, 0),
                   "two.msg": message_file([(1, 0x100), (2, 0)], b"ab")}),
         tables_ok() + checking("idx.msg") +
         "idx.msg:1:1: error: Message index out of file: index_end 0x24 gives 4 index entries, "
         "which end at byte offset 0x24, past the end of the file at 0xC\n" + checking("two.msg") +
         "two.msg:1:1: error: Message out of file: index entry 1 (ID [00000001]): text_offset "
         "0x100 points at byte offset 0x118, at or past the end of the file at 0x1A\n"
         "two.msg:1:1: error: Message end not found: index entry 2 (ID [00000002]): the message "
         "runs to the end of the file at byte offset 0x1A without its end byte FF\n" +
         checked(2, 3, 0), 1)

    # Words that cannot be checked are reported, and the check goes on.
    case("check_unreadable_words", check + ["missing.txt", "notes.doc", "hello.txt"],
         tables(**{"notes.doc": b"x" * 12, "hello.txt": HELLO_TXT}),
         tables_ok() + checking("missing.txt") +
         "missing.txt:1:1: error: File open error: the file does not exist or cannot be read\n" +
         progress("????????", "notes.doc") +
         "notes.doc:1:1: error: File extension not allowed: only .msg, .txt and .po files are checked\n" +
         checking("hello.txt") + no_original("hello.txt") + checked(3, 2, 0), 1)

    # Table faults: all of them, with the table's line and column; no file is checked.
    bad_table = unicode_text("; faults\r\n0080 =00E9\r\n0081=00E8 ; fine\r\n008G=00EA\r\n"
                             "0083=00EB\t; tab\r\n0084=00XC\r\n")
    hex_digits = "where the four hexadecimal digits of the {} must be: an entry reads ffff=tttt"
    case("check_table_faults", ["--check", "font.bin", "bad.tbl", "hello.txt"],
         tables(**{"bad.tbl": bad_table, "hello.txt": HELLO_TXT}),
         BANNER + progress("reading font", "font.bin") + progress("reading table", "bad.tbl") +
         "bad.tbl:2:5: error: Expexted EQUAL not found: found U+0020 SPACE where '=' must follow "
         "the font character\n"
         "bad.tbl:4:4: error: Wrong hexadecimal code: found 'G' U+0047 " +
         hex_digits.format("font character") + "\n"
         "bad.tbl:5:10: error: Expexted SPACE/REMARK/CARRIAGE RETURN not found: found U+0009 TAB "
         "where a space, ';' or the line end must follow the entry\n"
         "bad.tbl:6:8: error: Wrong hexadecimal value: found 'X' U+0058 " +
         hex_digits.format("text character") + "\n"
         "\nChecked the tables: 4 errors, 0 warnings; the files are not checked\n", 1)
    case("check_tables_unreadable", ["--check", "nofont.bin", "short.tbl", "hello.txt"],
         tables(**{"short.tbl": b"\xff\xfe\r\0\n\0", "hello.txt": HELLO_TXT}),
         BANNER + progress("reading font", "nofont.bin") +
         "nofont.bin:1:1: error: File open error: the file does not exist or cannot be read\n" +
         progress("reading table", "short.tbl") +
         "short.tbl:1:1: error: File too short: the file has fewer than 12 bytes\n"
         "\nChecked the tables: 2 errors, 0 warnings; the files are not checked\n", 1)
    case("check_font_too_short", ["--check", "small.bin", "table.tbl", "hello.txt"],
         tables(**{"small.bin": FONT[:2558], "hello.txt": HELLO_TXT}),
         BANNER + progress("reading font", "small.bin") +
         "small.bin:1:1: error: Font table too short: the file has 2558 bytes, 1,280 slots take "
         "2560\n" + progress("reading table", "table.tbl") +
         "\nChecked the tables: 1 error, 0 warnings; the files are not checked\n", 1)
    case("check_table_lf_line_ends", ["--check", "font.bin", "lf.tbl", "hello.txt"],
         tables(**{"lf.tbl": unicode_text("0080=00E9\n0081=00E8\n"), "hello.txt": HELLO_TXT}),
         BANNER + progress("reading font", "font.bin") + progress("reading table", "lf.tbl") +
         "lf.tbl:1:10: error: Expexted SPACE/REMARK/CARRIAGE RETURN not found: the file uses LF "
         "line ends throughout: save it with Windows CR LF line ends\n"
         "\nChecked the tables: 1 error, 0 warnings; the files are not checked\n", 1)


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


# The header of a dump: the message file's date (the cases' setup gives the
# message files that date), no Language unless --language gives it.
DUMP_DATE = "2026-01-02 03:04+0000"
DUMP_SETUP = "touch -d @1767323040 *.msg"


def dump_head(language=None):
    return ('msgid ""\n'
            'msgstr ""\n'
            '"Project-Id-Version: \\n"\n'
            f'"PO-Revision-Date: {DUMP_DATE}\\n"\n'
            '"Last-Translator: \\n"\n'
            '"Language-Team: \\n"\n' +
            (f'"Language: {language}\\n"\n' if language else "") +
            '"MIME-Version: 1.0\\n"\n'
            '"Content-Type: text/plain; charset=UTF-8\\n"\n'
            '"Content-Transfer-Encoding: 8bit\\n"\n'
            f'"X-Generator: KALVO {VERSION}\\n"\n')


def po_entry(context, msgid_lines, msgstr='""', comment=None, place=None, flags=None):
    """One entry as the tool writes it: a blank line, the comments, the keywords."""
    out = "\n"
    if comment:
        out += f"#. codes to keep: {comment}\n"
    if place:
        out += f"#: {place}\n"
    if flags:
        out += f"#, {flags}\n"
    out += f'msgctxt "{context}"\n'
    if len(msgid_lines) == 1:
        out += f'msgid "{msgid_lines[0]}"\n'
    else:
        out += 'msgid ""\n' + "".join(f'"{line}"\n' for line in msgid_lines)
    return out + f"msgstr {msgstr}\n"


def msg_to_po(name):
    return progress("MSG->PO", name)


ORDER_FROM_CATALOG = "  no original message file beside the catalog: order and IDs come from the catalog\n"


def passed_over(fuzzy, kept):
    return f"  passed over: {fuzzy} fuzzy entries with a translation; {kept} messages keep their original text\n"


def po_to_msg(name, passed=None, original=False):
    """The progress line of a catalog, the line that says where the order
    comes from when no original lies beside it, and what was passed over."""
    return (progress("PO->MSG", name) + ("" if original else ORDER_FROM_CATALOG) +
            (passed_over(*passed) if passed else ""))


def po_cases():
    """--po: message files to PO catalogs and back."""
    not_in_table = "Character not found in table"
    neither = ": neither the font nor the table has it"
    # --check reads a catalog as its conversion does: each broken entry once,
    # then the first fault of the catalog's own form, where the reading stops.
    broken_po = (PO_HEAD +                                  # lines 1-11
                 po_entry("00000001", ["Fine"]) +           # lines 12-15
                 po_entry("00000002", ["A\u3000B"]) +       # lines 16-19
                 po_entry("00000003", ["{ZZZZ}"]) +         # lines 20-23
                 '\nmsgfoo "x"\n' +                         # lines 24-25
                 po_entry("00000004", ["\u3000"])).encode()
    case("check_po_catalog", ["--check", "--po", "font.bin", "table.tbl", "x.po"],
         tables(**{"x.po": broken_po}),
         tables_ok() + checking("x.po") +
         f"x.po:18:9: error: {not_in_table}: U+3000 IDEOGRAPHIC SPACE{neither}\n"
         "x.po:22:8: error: Wrong HEX code: found 'Z' U+005A after '{'; a '{' opens {XXXX} or {{; "
         "write a lone '{' as {{\n"
         "x.po:25:1: error: Unknown keyword\n" + checked(1, 3, 0), 1)
    # The characters named, a lone '{', a msgstr that lost a control code of
    # its msgid, and a repeated msgctxt.
    faulty_po = (PO_HEAD +                                                   # lines 1-11
                 po_entry("00000001", ["Hi?"], msgstr='"Salut\u00a0?"') +     # lines 12-15
                 po_entry("00000002", ["A{FD01}B"], msgstr='"C\u2019est"') +  # lines 16-19
                 po_entry("00000003", ["x"], msgstr='"{ oops"') +             # lines 20-23
                 po_entry("00000004", ["A{FD01}B"], msgstr='"AB"') +          # lines 24-27
                 po_entry("00000001", ["y"])).encode()                       # lines 28-31
    case("check_po_faults", ["--check", "--po", "font.bin", "table.tbl", "f.po"],
         tables(**{"f.po": faulty_po}),
         tables_ok() + checking("f.po") +
         f"f.po:15:14: error: {not_in_table}: U+00A0 NO-BREAK SPACE{neither}\n"
         "f.po:19:1: warning: Control codes differ from the msgid: msgstr has none, its msgid "
         "has {FD01}\n"
         f"f.po:19:10: error: {not_in_table}: '\u2019' U+2019{neither}\n"
         "f.po:23:9: error: Wrong HEX code: found U+0020 SPACE after '{'; a '{' opens {XXXX} or "
         "{{; write a lone '{' as {{\n"
         "f.po:27:1: warning: Control codes differ from the msgid: msgstr has none, its msgid "
         "has {FD01}\n"
         "f.po:29:1: error: Repeated msgctxt: first on line 13\n" + checked(1, 4, 2), 1)
    # The text box in a catalog: each msgstr's longest line and its number of lines.
    box_po = (PO_HEAD +                                                        # lines 1-11
              '\nmsgctxt "00000001"\nmsgid "Hello"\nmsgstr ""\n'               # lines 12-15
              '"Bonjour {FD01}tout le monde\\n"\n"ligne 2\\n"\n"3\\n"\n"4"\n').encode()
    case("check_po_text_box", ["--check", "--po", "--max-line=10", "--max-lines=3", "font.bin",
                               "table.tbl", "box.po"],
         tables(**{"box.po": box_po}),
         tables_ok() + checking("box.po") +
         "box.po:15:1: warning: Line longer than the text box: msgctxt \"00000001\": line 1 of "
         "the msgstr holds 21 characters; the text box holds 10 (--max-line)\n"
         "box.po:15:1: warning: More lines than the text box: msgctxt \"00000001\": the msgstr "
         "has 4 lines; the text box holds 3 (--max-lines)\n"
         "box.po:15:1: warning: Control codes differ from the msgid: msgstr has {FD01}, its msgid "
         "has none\n" + checked(1, 0, 3), 0)
    # Without --po a catalog is refused, as the conversion refuses it.
    case("check_po_without_option", ["--check", "font.bin", "table.tbl", "f.po"],
         tables(**{"f.po": faulty_po}),
         tables_ok() + progress("????????", "f.po") +
         "f.po:1:1: error: File extension not allowed: a .po catalog is read with --po: add --po "
         "before the font word\n" + checked(1, 1, 0), 1)
    hello_po = (PO_HEAD +
                po_entry("00000001", ["Hi!\\n", "Café あい"]) +
                po_entry("0000002A", ["{{x}{FD07}\\n", "end\\n"], comment="{FD07}") +
                po_entry("FFFFFFFF", [""])).encode()
    hello_dump = (dump_head() +
                  po_entry("00000001", ["Hi!\\n", "Café あい"], place="hello.msg:1") +
                  po_entry("0000002A", ["{{x}{FD07}\\n", "end\\n"], comment="{FD07}",
                           place="hello.msg:2") +
                  po_entry("FFFFFFFF", [""], place="hello.msg:3")).encode()
    case("po_msg_to_po", ["--po", "font.bin", "table.tbl", "hello.msg"],
         tables(**{"hello.msg": HELLO_MSG}),
         tables_ok() + msg_to_po("hello.msg") + done(), 0, {"hello.po": hello_dump},
         setup=DUMP_SETUP)
    case("po_msg_to_po_language", ["--po", "--language=pt_BR", "font.bin", "table.tbl", "hello.msg"],
         tables(**{"hello.msg": HELLO_MSG}),
         tables_ok() + msg_to_po("hello.msg") + done(), 0,
         {"hello.po": hello_dump.replace(dump_head().encode(), dump_head("pt_BR").encode())},
         setup=DUMP_SETUP)
    # The text box as Weblate's max-length flag: 20 characters on each of 2
    # lines and the line break between them, and what "{{" (one more) and a
    # HEX code (six more) take in the string beyond the box. One size alone
    # bounds no string: the dump is as without it.
    boxed_dump = (dump_head() +
                  po_entry("00000001", ["Hi!\\n", "Café あい"], place="hello.msg:1",
                           flags="max-length:41") +
                  po_entry("0000002A", ["{{x}{FD07}\\n", "end\\n"], comment="{FD07}",
                           place="hello.msg:2", flags="max-length:48") +
                  po_entry("FFFFFFFF", [""], place="hello.msg:3", flags="max-length:41")).encode()
    case("po_msg_to_po_text_box", ["--po", "--max-line=20", "--max-lines=2", "font.bin", "table.tbl",
                                   "hello.msg"],
         tables(**{"hello.msg": HELLO_MSG}),
         tables_ok() + msg_to_po("hello.msg") + done(), 0, {"hello.po": boxed_dump},
         setup=DUMP_SETUP)
    case("po_msg_to_po_one_box_size", ["--po", "--max-line=20", "font.bin", "table.tbl", "hello.msg"],
         tables(**{"hello.msg": HELLO_MSG}),
         tables_ok() + msg_to_po("hello.msg") + done(), 0, {"hello.po": hello_dump},
         setup=DUMP_SETUP)
    case("po_po_to_msg", ["--po", "font.bin", "table.tbl", "hello.po"],
         tables(**{"hello.po": hello_po}),
         tables_ok() + po_to_msg("hello.po", (0, 3)) + done(), 0, {"hello.new": HELLO_MSG})
    # Without --po nothing changes: a .po word is refused for its extension,
    # and a .msg word still gives its script text.
    case("po_word_without_option", ["font.bin", "table.tbl", "a.msg", "hello.po"],
         tables(**{"a.msg": EMPTY_MSG, "hello.po": hello_po}),
         tables_ok() + msg_to_txt("a.msg") + progress("????????", "hello.po") +
         "File extension not allowed\n", 1, {"a.txt": EMPTY_TXT})
    # Dumping again over a translated catalog keeps it as .po.bak; over the
    # same catalog, it leaves it as it is.
    translated = (PO_HEAD +
                  po_entry("00000001", ["Hi!\\n", "Café あい"], msgstr='"Salut"') +
                  po_entry("0000002A", ["{{x}{FD07}\\n", "end\\n"], comment="{FD07}") +
                  po_entry("FFFFFFFF", [""])).encode()
    case("po_dump_keeps_translated_catalog", ["--po", "font.bin", "table.tbl", "hello.msg"],
         tables(**{"hello.msg": HELLO_MSG, "hello.po": translated}),
         tables_ok() + msg_to_po("hello.msg") + backup("hello.po.bak") + done(), 0,
         {"hello.po": hello_dump, "hello.po.bak": translated}, setup=DUMP_SETUP)
    # A game patch later: the first translations stay in .po.bak.
    case("po_dump_keeps_older_backup", ["--po", "font.bin", "table.tbl", "hello.msg"],
         tables(**{"hello.msg": HELLO_MSG, "hello.po": translated, "hello.po.bak": b"first"}),
         tables_ok() + msg_to_po("hello.msg") + backup("hello.po.bak2") + done(), 0,
         {"hello.po": hello_dump, "hello.po.bak2": translated}, setup=DUMP_SETUP)
    case("po_dump_over_same_catalog", ["--po", "font.bin", "table.tbl", "hello.msg"],
         tables(**{"hello.msg": HELLO_MSG, "hello.po": hello_dump}),
         tables_ok() + msg_to_po("hello.msg") + done(), 0, {"hello.po": hello_dump},
         setup=DUMP_SETUP)
    # With --po a script text still converts to a message file.
    case("po_option_keeps_txt", ["--po", "font.bin", "table.tbl", "e.msg", "f.txt"],
         tables(**{"e.msg": EMPTY_MSG, "f.txt": EMPTY_TXT}),
         tables_ok() + msg_to_po("e.msg") + txt_to_msg("f.txt") + done(), 0,
         {"e.po": dump_head().encode(), "f.new": EMPTY_MSG}, setup=DUMP_SETUP)

    # An empty message, one of only control codes, one with '"' and '\', a
    # repeated ID, a character the table moves and a code without a
    # character: .msg -> .po -> .new in one run.
    odd_text = (b"\xff"                              # 1 byte: empty
                b"\xfd\x01\xfd\x02\xfd\x00\xfd\x03\xff"  # 9 bytes: codes only
                b'say "hi" \\o/\x80\x05\xff')           # 15 bytes
    odd_msg = message_file([(0x10, 0), (0x11, 1), (0x10, 10), (0x10, 10)],
                           odd_text)
    odd_msg = odd_msg + b"\0" * (-len(odd_msg) % 4)
    odd_po = (dump_head() +
              po_entry("00000010", [""], place="odd.msg:1") +
              po_entry("00000011", ["{FD01}{FD02}\\n", "{FD03}"], comment="{FD01} {FD02} {FD03}",
                       place="odd.msg:2") +
              po_entry("00000010#2", ['say \\"hi\\" \\\\o/é{0005}'], comment="{0005}",
                       place="odd.msg:3") +
              po_entry("00000010#3", ['say \\"hi\\" \\\\o/é{0005}'], comment="{0005}",
                       place="odd.msg:4")).encode()
    odd_new = message_file([(0x10, 0), (0x11, 1), (0x10, 10), (0x10, 25)],
                           odd_text + odd_text[10:])
    odd_new = odd_new + b"\0" * (-len(odd_new) % 4)
    case("po_round_trip_odd_messages", ["--po", "font.bin", "table.tbl", "odd.msg", "odd.po"],
         tables(**{"odd.msg": odd_msg}),
         tables_ok() + msg_to_po("odd.msg") + po_to_msg("odd.po", (0, 4), original=True) + done(), 0,
         {"odd.po": odd_po, "odd.new": odd_new}, setup=DUMP_SETUP)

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
         po_to_msg("fr.po", (1, 2)) + done(), 0, {"fr.new": edited_new})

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
    po_team_cases()


def padded(data):
    return data + b"\0" * (-len(data) % 4)


def po_team_cases():
    """--po with the original message file beside the catalog, as in a team's
    folder, and catalogs as the tools translators use leave them."""
    # odd.msg: IDs 10, 11, 10, 10; its messages "", codes only, and the same
    # text twice.
    odd_text = (b"\xff" b"\xfd\x01\xfd\x02\xfd\x00\xfd\x03\xff" b'say "hi" \\o/\x80\x05\xff')
    odd_msg = padded(message_file([(0x10, 0), (0x11, 1), (0x10, 10), (0x10, 25)],
                                  odd_text + odd_text[10:]))

    def odd_new(third, fourth):
        return padded(message_file([(0x10, 0), (0x11, 1), (0x10, 10), (0x10, 10 + len(third))],
                                   odd_text[:10] + third + fourth))

    def entry(ctxt, msgid, msgstr='""', flags=None, place=None):
        return (f"\n#: {place}\n" if place else "\n") + (f"#, {flags}\n" if flags else "") + (
            f'msgctxt "{ctxt}"\n' if ctxt else "") + f'msgid "{msgid}"\nmsgstr {msgstr}\n'
    head = 'msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n'  # lines 1-3
    # 1. Sorted as msgcat --sort-output leaves it (and gettext-parser puts
    # all-digit msgctxt first): the original gives the order and the IDs,
    # and "#3" its own message.
    sorted_po = (head + entry("00000010#3", "say", '"third"') + entry("00000010#2", "say", '"second"') +
                 entry("00000011", "{FD01}{FD02}\\n{FD03}") + entry("00000010", "", '""')).encode()
    case("po_team_sorted_catalog", ["--po", "font.bin", "table.tbl", "odd.po"],
         tables(**{"odd.msg": odd_msg, "odd.po": sorted_po}),
         tables_ok() + po_to_msg("odd.po", (0, 2), original=True) + done(), 0,
         {"odd.new": odd_new(b"second\xff", b"third\xff")})
    # The original may be named in any letter case.
    case("po_team_original_in_upper_case", ["--po", "font.bin", "table.tbl", "odd.po"],
         tables(**{"odd.MSG": odd_msg, "odd.po": sorted_po}),
         tables_ok() + po_to_msg("odd.po", (0, 2), original=True) + done(), 0,
         {"odd.new": odd_new(b"second\xff", b"third\xff")})
    # 2. Only the translated entries left (msgattrib --translated), the empty
    # message's entry dropped (babel): every other message keeps its own
    # bytes, the code without a character too.
    case("po_team_missing_entries", ["--po", "font.bin", "table.tbl", "odd.po"],
         tables(**{"odd.msg": odd_msg, "odd.po": (head + entry("00000010#3", "x", '"third"')).encode()}),
         tables_ok() + po_to_msg("odd.po", (0, 3), original=True) + done(), 0,
         {"odd.new": odd_new(odd_text[10:], b"third\xff")})
    # 3. Back from XLIFF: no msgctxt (or one of the tool's own), the #: place
    # names the message.
    xliff_po = (head + entry(None, "say", '"second"', place="odd.msg:3") +
                entry("odd.msg:4", "say", '"third"', place="odd.msg:4")).encode()
    case("po_team_places_name_messages", ["--po", "font.bin", "table.tbl", "odd.po"],
         tables(**{"odd.msg": odd_msg, "odd.po": xliff_po}),
         tables_ok() + po_to_msg("odd.po", (0, 2), original=True) + done(), 0,
         {"odd.new": odd_new(b"second\xff", b"third\xff")})
    # 4. Two versions joined (msgcat --use-first): refused with both lines,
    # over the original and without it; nothing is written.
    joined = (head + entry("00000010#2", "say", '"new"') + entry("00000011", "x") +
              entry("00000010#2", "old say", '"old"')).encode()
    case("po_team_refuses_repeated_msgctxt", ["--po", "font.bin", "table.tbl", "odd.po"],
         tables(**{"odd.msg": odd_msg, "odd.po": joined}),
         tables_ok() + po_to_msg("odd.po", original=True) +
         "\nline 13: Repeated msgctxt, first on line 5\n", 1)
    case("po_refuses_repeated_msgctxt", ["--po", "font.bin", "table.tbl", "odd.po"],
         tables(**{"odd.po": joined}),
         tables_ok() + po_to_msg("odd.po") + "\nline 13: Repeated msgctxt, first on line 5\n", 1)
    case("po_team_refuses_unknown_message", ["--po", "font.bin", "table.tbl", "odd.po"],
         tables(**{"odd.msg": odd_msg, "odd.po": (head + entry("00000010#4", "x")).encode()}),
         tables_ok() + po_to_msg("odd.po", original=True) +
         "\nline 5: No such message in the original\n", 1)
    # 6. A byte-order mark and "charset=utf8", as other tools write them.
    marked = ("\ufeff" + head.replace("UTF-8", "utf8") +
              entry("00000011", "x", '"{FD01}"')).encode()
    case("po_team_byte_order_mark_and_utf8", ["--po", "font.bin", "table.tbl", "odd.po"],
         tables(**{"odd.msg": odd_msg, "odd.po": marked}),
         tables_ok() + po_to_msg("odd.po", (0, 3), original=True) + done(), 0,
         {"odd.new": padded(message_file([(0x10, 0), (0x11, 1), (0x10, 4), (0x10, 19)],
                                         b"\xff\xfd\x01\xff" + odd_text[10:] * 2))})
    # 7. A translation memory's fuzzy matches: none taken, the line says so,
    # and the .new is the original byte for byte.
    fuzzy = (head + entry("00000010#2", "say", '"guess"', flags="fuzzy") +
             entry("00000011", "x", '"guess"', flags="fuzzy, c-format")).encode()
    case("po_team_fuzzy_passed_over", ["--po", "font.bin", "table.tbl", "odd.po"],
         tables(**{"odd.msg": odd_msg, "odd.po": fuzzy}),
         tables_ok() + po_to_msg("odd.po", (2, 4), original=True) + done(), 0,
         {"odd.new": odd_msg})


if __name__ == "__main__":
    main()
