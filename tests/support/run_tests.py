#!/usr/bin/env python3
"""Runs the unittest cases of the test_*.py files in FOLDER as CTest expects:
exit status 77 when one was skipped and none failed (processes.run_tests).

    run_tests.py FOLDER
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from support import processes  # noqa: E402

if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = os.path.abspath(sys.argv[1])
    processes.run_tests(tests=unittest.defaultTestLoader.discover(folder, top_level_dir=folder))
