#!/usr/bin/env python3
"""Checks the script text of a message file made from a translated catalog.

  check_translated.py ORIGINAL.txt RESULT.txt [PREVIOUS.txt]

RESULT must hold the entries of ORIGINAL, under the same IDs in the same
order, each with its text in upper case (ASCII letters only, as the
translation made it). With PREVIOUS, the script of the dump the translation
was made for, only the messages PREVIOUS holds with the same text are
translated; every other message keeps its original text.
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


def main():
    original = numbered(entries(sys.argv[1]))
    result = numbered(entries(sys.argv[2]))
    previous = dict(numbered(entries(sys.argv[3]))) if len(sys.argv) > 3 else None
    problems = []
    if [key for key, _ in original] != [key for key, _ in result]:
        problems.append(f"IDs differ: {[k for k, _ in original]} / {[k for k, _ in result]}")
    for (key, body), (_, got) in zip(original, result):
        kept = previous is not None and previous.get(key) != body
        want = body if kept else upper(body)
        if got != want:
            problems.append(f"{key}: {got!r}, expected {want!r}")
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
