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
    # reading resumes at the next line that begins with '['.
    faults = unicode_text(":00000007:\r\n"
                          "\r\n[00000001]\r\nIt\u2019s fine{end}\r\n"
                          "\r\n[00000002]\r\nFine.{end}\r\noops\r\n"
                          "[00000003]\r\nA\u00a0B{end}\r\n"
                          "\r\n[0000000G]\r\n{end}\r\n"
                          "\r\n[00000005]\r\nTab\there{end}\r\n"
                          "\r\n[00000006]\r\nSmile \U0001F600{end}\r\n"
                          "\r\n[00000007]\r\n{FD0}{end}\r\n")
    case("check_script_faults", check + ["faults.txt"], tables(**{"faults.txt": faults}),
         tables_ok() + checking("faults.txt") +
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

    # A deleted {end}: the error where the normal run stops, and a note at the
    # ID line that the message above swallowed.
    missing_end = unicode_text(":00000003:\r\n\r\n[00000001]\r\nOne{end}\r\n"
                               "\r\n[00000002]\r\nTwo\r\n\r\n[00000003]\r\nThree{end}\r\n")
    case("check_missing_end_mark", check + ["cut.txt"], tables(**{"cut.txt": missing_end}),
         tables_ok() + checking("cut.txt") +
         "cut.txt:11:1: error: Unexpected end of file: the file ends before message 3 of the 3 "
         "that line 1 counts\n"
         "cut.txt:9:1: note: the {end} of the message above is missing: the ID line [00000003] "
         "is read as text of message [00000002]\n" + checked(1, 1, 0), 1)

    # The table shows font character 0090, which no font slot holds, as 'ñ'.
    case("check_not_in_font", ["--check", "font.bin", "n.tbl", "n.txt"],
         tables(**{"n.tbl": unicode_text("0090=00F1\r\n"),
                   "n.txt": unicode_text(":00000001:\r\n\r\n[00000001]\r\nEspa\u00f1a{end}\r\n")}),
         BANNER + progress("reading font", "font.bin") + progress("reading table", "n.tbl") +
         checking("n.txt") +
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
         tables_ok() + checking("lf.txt") +
         "lf.txt:1:11: error: Expected CARRIAGE RETURN not found: the file uses LF line ends "
         "throughout: save it with Windows CR LF line ends\n" + checking("cr.txt") +
         "cr.txt:1:12: error: Expected LINE FEED not found: the file uses lone CR line ends "
         "throughout: save it with Windows CR LF line ends\n" + checking("utf8bom.txt") +
         f"utf8bom.txt:1:1: error: File is not UNICODE: the file is UTF-8 with a byte-order mark{fix}\n" +
         checking("utf8.txt") +
         f"utf8.txt:1:1: error: File is not UNICODE: the file is UTF-8 without a byte-order mark{fix}\n" +
         checking("be.txt") +
         f"be.txt:1:1: error: File is not UNICODE: the file is UTF-16 big-endian{fix}\n" +
         checked(5, 5, 0), 1)

    # A broken count: the messages are still read, from every line that begins with '['.
    case("check_broken_count", check + ["count.txt"],
         tables(**{"count.txt": unicode_text(":0000000Z:\r\n\r\n[00000001]\r\nA\u2019{end}\r\n"
                                             "\r\n[00000002]\r\nok{end}\r\n")}),
         tables_ok() + checking("count.txt") +
         "count.txt:1:9: error: Wrong TOTAL value: found 'Z' U+005A; line 1 reads :NNNNNNNN:, the "
         "number of messages in eight hexadecimal digits\n"
         f"count.txt:4:2: error: {not_in_table}: '\u2019' U+2019{neither}\n" + checked(1, 2, 0), 1)

    # Warnings alone leave the status 0: ID lines the count leaves unread...
    case("check_unread_id_lines", check + ["more.txt"],
         tables(**{"more.txt": unicode_text(":00000001:\r\n\r\n[00000001]\r\nA{end}\r\n"
                                            "\r\n[00000002]\r\nB{end}\r\n"
                                            "\r\n[00000003]\r\nC{end}\r\n")}),
         tables_ok() + checking("more.txt") +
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
         "X.TXT:3:1: warning: Control codes differ from the original: message [00000001] has "
         "{FD02}, the original 'X.MSG' has {FD01}\n"
         "X.TXT:6:1: warning: ID differs from the original: message 2 has the ID [00000009], the "
         "original 'X.MSG' has [00000002] there: an ID was changed, or messages were added, "
         "removed or moved\n" + checked(1, 0, 3), 0)
    # ...an ID line swallowed by the message above, where the count still comes out right...
    case("check_swallowed_id_line", check + ["s.txt"],
         tables(**{"s.txt": unicode_text(":00000002:\r\n\r\n[00000001]\r\nOne\r\n"
                                         "\r\n[00000002]\r\nTwo{end}\r\n"
                                         "\r\n[00000003]\r\nThree{end}\r\n")}),
         tables_ok() + checking("s.txt") +
         "s.txt:6:1: warning: ID line read as message text: [00000002] is read as text of message "
         "[00000001]: is the {end} of that message missing?\n" + checked(1, 0, 1), 0)
    # Where names have a letter case, the original is found in any.
    case("check_original_in_another_case_posix", check + ["a.txt"],
         tables(**{"a.MsG": EMPTY_MSG, "a.txt": unicode_text(":00000001:\r\n[00000001]\r\n{end}\r\n")}),
         tables_ok() + checking("a.txt") +
         "a.txt:1:1: warning: Number of messages differs from the original: line 1 counts 1, the "
         "original 'a.MsG' holds 0\n" + checked(1, 0, 1), 0, only="posix")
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
         checking("a.txt") +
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
         checking("hello.txt") + checked(3, 2, 0), 1)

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
    # --check reads a catalog as its conversion does: each broken entry once,
    # then the first fault of the catalog's own form, where the reading stops.
    broken_po = (PO_HEAD +                                  # lines 1-11
                 po_entry("00000001", ["Fine"]) +           # lines 12-15
                 po_entry("00000002", ["A\u3000B"]) +       # lines 16-19
                 po_entry("00000003", ["{ZZZZ}"]) +         # lines 20-23
                 '\nmsgfoo "x"\n' +                         # lines 24-25
                 po_entry("00000004", ["\u3000"])).encode()
    case("check_po_catalog", ["--check", "font.bin", "table.tbl", "x.po"],
         tables(**{"x.po": broken_po}),
         tables_ok() + checking("x.po") +
         "x.po:18:9: error: Character not found in table\n"
         "x.po:22:8: error: Wrong HEX code\n"
         "x.po:25:1: error: Unknown keyword\n" + checked(1, 3, 0), 1)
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
    # Dumping again over a translated catalog keeps it as .po.bak; over the
    # same catalog, it leaves it as it is.
    translated = (PO_HEAD +
                  po_entry("00000001", ["Hi!\\n", "Café あい"], msgstr='"Salut"') +
                  po_entry("0000002A", ["{{x}{FD07}\\n", "end\\n"], comment="{FD07}") +
                  po_entry("FFFFFFFF", [""])).encode()
    case("po_dump_keeps_translated_catalog", ["--po", "font.bin", "table.tbl", "hello.msg"],
         tables(**{"hello.msg": HELLO_MSG, "hello.po": translated}),
         tables_ok() + msg_to_po("hello.msg") + backup("hello.po.bak") + done(), 0,
         {"hello.po": hello_po, "hello.po.bak": translated})
    # A game patch later: the first translations stay in .po.bak.
    case("po_dump_keeps_older_backup", ["--po", "font.bin", "table.tbl", "hello.msg"],
         tables(**{"hello.msg": HELLO_MSG, "hello.po": translated, "hello.po.bak": b"first"}),
         tables_ok() + msg_to_po("hello.msg") + backup("hello.po.bak2") + done(), 0,
         {"hello.po": hello_po, "hello.po.bak2": translated})
    case("po_dump_over_same_catalog", ["--po", "font.bin", "table.tbl", "hello.msg"],
         tables(**{"hello.msg": HELLO_MSG, "hello.po": hello_po}),
         tables_ok() + msg_to_po("hello.msg") + done(), 0, {"hello.po": hello_po})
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
