#!/usr/bin/env python3
"""Checks the script text of a message file made from a translated catalog.

  check_translated.py ORIGINAL.txt RESULT.txt [PREVIOUS.txt] [--kept=KEY,KEY...]

RESULT must hold the entries of ORIGINAL, under the same IDs in the same
order, each with its text in upper case (ASCII letters only, as the
translation made it). With PREVIOUS, the script of the dump the translation
was made for, only the messages PREVIOUS holds with the same text are
translated; every other message keeps its original text. With --kept, the
messages of those keys (ID as the script writes it, "#k" from the second
occurrence on, as msgctxt numbers them) keep their original text too.
"""
import sys


def entries(path):
    """(ID, body) of every entry of a script text, in order."""
    text = open(path, "rb").read().decode("utf-16-le").lstrip("\ufeff")
    out = []
    for chunk in text.split("\r\n\r\n[")[1:]:
        msg_id, body = chunk.split("]\r\n", 1)
        out.append((msg_id, body[: body.rindex("{end}")]))
    return out


def numbered(items):
    """Each ID with its occurrence, as the catalog's msgctxt numbers repeats."""
    seen = {}
    out = []
    for msg_id, body in items:
        seen[msg_id] = seen.get(msg_id, 0) + 1
        out.append(((msg_id, seen[msg_id]), body))
    return out


def upper(text):
    return "".join(ch.upper() if "a" <= ch <= "z" else ch for ch in text)


def key_name(key):
    msg_id, occurrence = key
    return msg_id if occurrence == 1 else f"{msg_id}#{occurrence}"


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--kept=")]
    kept_keys = {k for a in sys.argv[1:] if a.startswith("--kept=")
                 for k in a[len("--kept="):].split(",") if k}
    original = numbered(entries(args[0]))
    result = numbered(entries(args[1]))
    previous = dict(numbered(entries(args[2]))) if len(args) > 2 else None
    problems = []
    if [key for key, _ in original] != [key for key, _ in result]:
        problems.append(f"IDs differ: {[k for k, _ in original]} / {[k for k, _ in result]}")
    for (key, body), (_, got) in zip(original, result):
        kept = (previous is not None and previous.get(key) != body) or key_name(key) in kept_keys
        want = body if kept else upper(body)
        if got != want:
            problems.append(f"{key}: {got!r}, expected {want!r}")
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
