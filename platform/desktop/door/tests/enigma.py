"""A real bulletin board for the door's tests: ENiGMA½, as ../shared/bbs/setup-enigma makes it.

    with Board(door_cmd, door_args) as board:     # set up, started, listening
        ... telnet 127.0.0.1 board.port ...
                                                  # stopped, nothing left running

The first use builds the board once into a cache folder, which later uses copy
(about a second) instead of building again: $BBS_INTRO_ENIGMA_CACHE, else
$XDG_CACHE_HOME/bbs-intro/enigma-0.0.14, else ~/.cache/bbs-intro/enigma-0.0.14.
Building takes a couple of minutes: it unpacks the board, installs its npm
packages (from the npm registry) and compiles SQLite's Node module. The cache
is never started itself; each Board runs in a temporary folder of its own, on
a free port, with its configuration's paths pointed there.

A Board puts one door in front of the board's login: a menu entry of module
abracadabra that telnetConnected goes to, and that goes on to the login matrix
when the door exits. The entry is the one docs/door.md gives sysops.

Unavailable raises when the board cannot be set up on this machine (no Node.js,
no setup script, the npm registry out of reach); tests turn it into a skip.
"""

import fcntl
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parents[3]
VERSION = "0.0.14"
MENU_NAME = "introDoor"


def setup_script():
    """$BBS_INTRO_SETUP_ENIGMA, else shared/bbs/setup-enigma beside the checkout or a folder above it."""
    if os.environ.get("BBS_INTRO_SETUP_ENIGMA"):
        return Path(os.environ["BBS_INTRO_SETUP_ENIGMA"])
    for folder in list(REPO.parents)[:3]:
        candidate = folder / "shared" / "bbs" / "setup-enigma"
        if candidate.exists():
            return candidate
    return None


class Unavailable(Exception):
    """The board cannot be set up here; the message says why."""


def cache_dir():
    if os.environ.get("BBS_INTRO_ENIGMA_CACHE"):
        return Path(os.environ["BBS_INTRO_ENIGMA_CACHE"])
    base = Path(os.environ.get("XDG_CACHE_HOME") or Path.home() / ".cache")
    return base / "bbs-intro" / f"enigma-{VERSION}"


def ensure_cache(log=print):
    """The cached, set-up board (built now if need be); its folder holds enigma-bbs/."""
    cache = cache_dir()
    done = cache / ".complete"
    if done.exists():
        return cache
    setup = setup_script()
    if setup is None:
        raise Unavailable(f"no shared/bbs/setup-enigma beside {REPO} (set BBS_INTRO_SETUP_ENIGMA)")
    if not shutil.which("node") and os.geteuid() != 0:
        raise Unavailable("Node.js is not installed")
    cache.parent.mkdir(parents=True, exist_ok=True)
    with open(cache.parent / f"{cache.name}.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)  # another test may be building it right now
        if done.exists():
            return cache
        log(f"enigma.py: setting up the board in {cache} (once; a couple of minutes)")
        started = time.monotonic()
        # Port 1 for now: every Board sets its own.
        result = subprocess.run([str(setup), str(cache), "1"], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=1200)
        if result.returncode != 0 or not (cache / "enigma-bbs" / "config" / "config.hjson").exists():
            tail = "\n".join(result.stdout.splitlines()[-15:])
            raise Unavailable(f"setup-enigma failed ({result.returncode}):\n{tail}")
        done.write_text(f"set up in {time.monotonic() - started:.0f} s\n")
        log(f"enigma.py: board set up in {time.monotonic() - started:.0f} s")
    return cache


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    """Whether a TCP socket listens on `port`, from /proc/net: a connection
    made only to find out would be a caller to the board, one that it goes on
    serving after the hang-up (and ENiGMA½ 0.0.14 fails when it reaches that
    caller's door)."""
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            rows = Path(table).read_text().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            fields = row.split()
            if int(fields[1].rsplit(":", 1)[1], 16) == port and fields[3] == "0A":  # TCP_LISTEN
                return True
    return False


def node_edit(cwd, script, **env):
    """Runs `script` with Node in the board's folder, where its hjson package is."""
    subprocess.run(["node", "-e", script], cwd=cwd, check=True, env={**os.environ, **env},
                   stdin=subprocess.DEVNULL, timeout=60)


def descendants(pid):
    """Every process below `pid`, from /proc (doors run in sessions of their own)."""
    children = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        ppid = int(stat.rsplit(")", 1)[1].split()[1])
        children.setdefault(ppid, []).append(int(entry.name))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


class Board:
    """The board with `door_cmd door_args...` as its door, listening on 127.0.0.1:port."""

    def __init__(self, door_cmd, door_args, encoding="cp437", log=print):
        self.door_cmd = str(door_cmd)
        self.door_args = [str(a) for a in door_args]
        self.encoding = encoding
        self.log = log
        self.folder = None
        self.process = None
        self.port = None
        self.setup_seconds = None

    # -- life

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        started = time.monotonic()
        cache = ensure_cache(self.log)
        self.folder = Path(tempfile.mkdtemp(prefix="enigma-board."))
        home = self.folder / "enigma-bbs"
        shutil.copytree(cache / "enigma-bbs", home, symlinks=True)
        # npm links the two file: packages (node_modules/buffers -> ../../node-buffers), and
        # Node resolves a linked package's own requires from where the link points, beside
        # the board, where binary-parser is not: the telnet server would fail to load. Real
        # copies inside node_modules find the board's packages.
        for name in ("buffers", "telnet-socket"):
            link = home / "node_modules" / name
            if link.is_symlink():
                target = (cache / "enigma-bbs" / "node_modules" / name).resolve()
                link.unlink()
                shutil.copytree(target, link, symlinks=True)
        config = home / "config" / "config.hjson"
        config.write_text(config.read_text().replace(str(cache / "enigma-bbs"), str(home)))
        self.port = free_port()
        node_edit(home, """
const fs = require("fs"), hjson = require("hjson");
const c = hjson.rt.parse(fs.readFileSync("config/config.hjson", "utf8"));
c.loginServers.telnet.port = Number(process.env.PORT);
fs.writeFileSync("config/config.hjson", hjson.rt.stringify(c));""", PORT=str(self.port))
        self.insert_door(home)
        self.setup_seconds = time.monotonic() - started

        with open(self.folder / "board.log", "wb") as output:
            self.process = subprocess.Popen(["node", "main.js"], cwd=home, stdin=subprocess.DEVNULL, stdout=output,
                                            stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.monotonic() + 90
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError(f"the board exited with {self.process.returncode}:\n{self.board_log()}")
            if listening(self.port):
                return
            time.sleep(0.25)
        raise RuntimeError(f"the board is not listening on {self.port} after 90 s:\n{self.board_log()}")

    def insert_door(self, home):
        """The door between telnetConnected and the login matrix, in each login menu file."""
        menus = sorted((home / "config" / "menus").glob("*-login.hjson"))
        if not menus:
            raise RuntimeError(f"no config/menus/*-login.hjson in {home}")
        for menu in menus:
            node_edit(home, """
const fs = require("fs"), hjson = require("hjson");
const file = process.env.MENU, c = hjson.rt.parse(fs.readFileSync(file, "utf8"));
c.menus[process.env.NAME] = {
    desc: "Board intro",
    module: "abracadabra",
    config: {
        name: "bbs-intro",
        dropFileType: "DOOR32",
        cmd: process.env.CMD,
        args: JSON.parse(process.env.ARGS),
        io: "stdio",
        encoding: process.env.ENCODING,
    },
    next: c.menus.telnetConnected.next,
};
c.menus.telnetConnected.next = process.env.NAME;
fs.writeFileSync(file, hjson.rt.stringify(c));""", MENU=str(menu), NAME=MENU_NAME, CMD=self.door_cmd,
                      ARGS=json.dumps(self.door_args), ENCODING=self.encoding)

    def stop(self):
        """Stops the board and whatever it started; removes its folder."""
        if self.process is not None:
            if self.process.poll() is None:
                below = descendants(self.process.pid)
                os.killpg(self.process.pid, signal.SIGTERM)
                try:
                    self.process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    os.killpg(self.process.pid, signal.SIGKILL)
                    self.process.wait(timeout=10)
                for pid in below:  # doors in sessions of their own
                    try:
                        os.kill(pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
            self.process = None
        if self.folder is not None and not os.environ.get("BBS_INTRO_KEEP_BOARD"):
            shutil.rmtree(self.folder, ignore_errors=True)
            self.folder = None

    # -- what it did

    def board_log(self, lines=30):
        try:
            text = (self.folder / "board.log").read_text(errors="replace")
        except OSError:
            return "(no log)"
        return "\n".join(text.splitlines()[-lines:])
