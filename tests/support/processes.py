"""Waiting for a condition, stopping what a test started, finding the
processes it started in turn, reading the small files that programs under
test write, and skipping a test whose tools are not installed."""
import os
import shutil
import subprocess
import sys
import time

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


def fail(tool, message):
    """For a check that is a plain script: one line on standard error, and
    exit status 1."""
    print("%s: FAIL: %s" % (tool, message), file=sys.stderr)
    sys.exit(1)
