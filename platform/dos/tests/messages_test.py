#!/usr/bin/env python3
"""The start-up's refusals each fit one line of an 80-column text screen.

Usage: messages_test.py START_S. Reads the messages (labels msg_...) from the
start-up's source; the memory message is completed with the largest number
of KB it can print, three digits (conventional memory is 640 KB). DOS wraps
a line of 80 characters, so each may have at most 79.
"""
import re
import sys


def messages(source):
    texts, label = {}, None
    for line in source.splitlines():
        m = re.match(r"^(msg_\w+):", line)
        if m:
            label = m.group(1)
            continue
        m = re.match(r'^\s+\.ascii\s+"(.*)"', line)
        if m and label:
            texts[label] = texts.get(label, "") + m.group(1).replace("\\r\\n", "").rstrip("$")
        elif line.strip():
            label = None
    return texts


def main():
    texts = messages(open(sys.argv[1]).read())
    lines = [texts.pop("msg_no_memory") + "639" + texts.pop("msg_no_memory_end")] + list(texts.values())
    if len(lines) != 4:
        sys.exit("expected four refusals in %s, found %d" % (sys.argv[1], len(lines)))
    long = [line for line in lines if len(line) > 79]
    for line in long:
        print("%d characters, more than 79: %s" % (len(line), line))
    sys.exit(1 if long else 0)


if __name__ == "__main__":
    main()
