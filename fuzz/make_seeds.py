#!/usr/bin/env python3
"""Writes the seed corpora in corpus/<target>/ from the project's own fixtures."""
import pathlib
import shutil
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "e2e"))
sys.path.insert(0, str(HERE.parent / "examples"))
import make_cases as cases  # noqa: E402
import make_examples as examples  # noqa: E402


def utf16(text):
    return ("\ufeff" + text).encode("utf-16-le")


def plain_runs():
    """Back-to-back messages of long runs of lower-case words, which the vector loop widens."""
    words = b"the quick brown fox jumps over a lazy dog and keeps running far away "
    bodies = [words * 3 + b"\xfd\x00" + words, words[:40], words * 2 + b"\xfa\x10" + words]
    index = (4 + 8 * len(bodies)).to_bytes(4, "little")
    text = b""
    for i, body in enumerate(bodies):
        index += (i + 1).to_bytes(4, "little") + len(text).to_bytes(4, "little")
        text += body + b"\xff"
    data = index + bytes(4) + text
    return data + bytes(-len(data) % 4)


SEEDS = {
    "font": {"demo_font": b"".join(v.to_bytes(2, "little") for v in examples.font_slots()),
             "case_font": cases.FONT},
    "table": {"demo_table": examples.table_text().encode("utf-16-le"),
              "case_table": cases.TABLE,
              "remarks": utf16("; remark\r\n\r\n0041=0061;x\r\n0042=0062 y\r"),
              "cut_entry": utf16("0041=006")},
    "msg_to_txt": {"hello": cases.HELLO_MSG, "empty": cases.EMPTY_MSG, "demo": examples.message_file()},
    "txt_to_msg": {"hello": cases.HELLO_TXT, "empty": cases.EMPTY_TXT,
                   "remarks": utf16(":00000002:\r\n;r\r\n\r\n[00000001]\r\nA{{B{FD01}\r\n{end}\r\n[2]\r\n"),
                   "escapes": utf16(":00000001:\r\n[0000002a]\r\n{e0ab}{END}{en}{end}\r\n")},
    "check": {"hello": cases.HELLO_TXT, "empty": cases.EMPTY_TXT,
              "several_faults": utf16(":00000003:\r\n\r\n[00000001]\r\nA\u2019B{end}\r\n"
                                      "[0000000X]\r\n{end}\r\n[00000003]\r\nno end\r\n"
                                      "[00000004]\r\n{FD01}{end}\r\n"),
              "lf_ends": utf16(":00000001:\n\n[00000001]\nA{end}\n"),
              "hello_msg": cases.HELLO_MSG, "demo_msg": examples.message_file()},
    "round_trip": {"hello": cases.HELLO_MSG, "empty": cases.EMPTY_MSG, "demo": examples.message_file()},
    "po_to_msg": {f"{path.parent.parent.name}_{path.stem}": path.read_bytes()
                  for path in sorted(cases.CASES.glob("po_*/*/*.po"))},
    "po_round_trip": {"hello": cases.HELLO_MSG, "empty": cases.EMPTY_MSG, "demo": examples.message_file()},
    # po_round_trip also starts from what round_trip has found: both read message files.
    "vector_loops": {"hello": cases.HELLO_MSG, "empty": cases.EMPTY_MSG, "demo": examples.message_file(),
                     "plain_runs": plain_runs()},
}


def main():
    corpus = HERE / "corpus"
    if corpus.exists():
        shutil.rmtree(corpus)
    for target, seeds in SEEDS.items():
        folder = corpus / target
        folder.mkdir(parents=True)
        for name, data in seeds.items():
            (folder / name).write_bytes(data)


if __name__ == "__main__":
    main()
