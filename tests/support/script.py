"""The command line of a test script that runs unittest:
SCRIPT PROGRAM... [OPTION FOLDER] [unittest's own arguments]."""
import os
import sys


def arguments(usage, count, option):
    """The first count arguments as absolute paths, the FOLDER after option
    (absolute) or None, and the argv for unittest.main. Exits with usage
    when arguments are missing."""
    if len(sys.argv) < count + 1:
        sys.exit(usage)
    paths = [os.path.abspath(a) for a in sys.argv[1:count + 1]]
    rest = sys.argv[count + 1:]
    folder = None
    if rest[:1] == [option]:
        if len(rest) < 2:
            sys.exit(usage)
        folder, rest = os.path.abspath(rest[1]), rest[2:]
    return paths, folder, [sys.argv[0]] + rest
