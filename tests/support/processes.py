"""Waiting for a condition, stopping what a test started, finding the
processes it started in turn, reading the small files that programs under
test write, skipping a test whose tools are not installed, and running a
script's cases so that CTest sees a skipped case as skipped."""
import os
import shutil
import subprocess
import sys
import time
import unittest

# The exit status that CTest counts as "skipped" (SKIP_RETURN_CODE).
SKIP = 77


def until(check, timeout, every=0.1):
    """The first true value that check() returns within timeout seconds,
    asking every `every` seconds; None if there was none."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(every)
    return None


def stop(process, grace=0):
    """Ends a process that still runs and reaps it: SIGTERM and up to grace
    seconds to end, then SIGKILL (at once when grace is 0). Its pipes are
    closed."""
    if process.poll() is None:
        if grace:
            process.terminate()
            try:
                process.wait(timeout=grace)
            except subprocess.TimeoutExpired:
                pass
        if process.poll() is None:
            process.kill()
        process.wait()
    for pipe in (process.stdin, process.stdout, process.stderr):
        if pipe:
            pipe.close()


def descendants(pid):
    """Every process below pid, read from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def read_text(path):
    """A small file's text, stripped; "" while the file does not exist."""
    try:
        with open(path, errors="replace") as f:
            return f.read().strip()
    except FileNotFoundError:
        return ""


def skip_unless_installed(*tools):
    """Exits with SKIP, naming them, when any of the tools is not installed."""
    missing = [tool for tool in tools if shutil.which(tool) is None]
    if missing:
        print("skipped: %s not installed (scripts/install-deps installs %s)"
              % (", ".join(missing), "it" if len(missing) == 1 else "them"))
        sys.exit(SKIP)


def run_tests(argv=None, verbosity=2, tests=None):
    """Runs the unittest cases of __main__ (argv as unittest.main takes it;
    `tests`, a suite, in their place) and ends the process: 1 when a case
    failed; SKIP when none failed and one was skipped, each named with why,
    so that CTest reports the test as skipped rather than passed; 0 when
    every case ran and passed."""
    if tests is None:
        result = unittest.main(argv=argv, exit=False, verbosity=verbosity).result
    else:
        result = unittest.TextTestRunner(verbosity=verbosity).run(tests)
    if not result.wasSuccessful():
        sys.exit(1)
    if result.skipped:
        for case, why in result.skipped:
            print("skipped: %s: %s" % (case.id(), why))
        sys.exit(SKIP)
    sys.exit(0)


def fail(tool, message):
    """For a check that is a plain script: one line on standard error, and
    exit status 1."""
    print("%s: FAIL: %s" % (tool, message), file=sys.stderr)
    sys.exit(1)
