// bbs-intro in xterm.js, as a caller with a browser terminal meets it: the
// terminal host on a PTY (pty_bridge.py) and the door on a socket
// (door_on_socket.py), each behind Debian's websockify, in headless
// Chromium, with the image addon and without. What the terminal shows is
// printed, not judged: these tests hold the plumbing, that the program's
// bytes reach the screen, that a key typed there reaches the program and
// ends it, and that nothing is left running.
//
// Environment: BBS_INTRO (the program), BBS_XTERM_NODE_DIR (where npm ci put
// this folder's locked packages), CHROMIUM, WEBSOCKIFY (optional),
// BBS_SCREENSHOT_DIR (optional: a screenshot of each terminal is written
// there).
import {after, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {open, startDoor, startTerminalHost, startWebsockify, until} from './xterm_page.mjs';

const bbsIntro = process.env.BBS_INTRO;
if (!bbsIntro) throw new Error('BBS_INTRO is not set: the path of bbs-intro');
const screenshotDir = process.env.BBS_SCREENSHOT_DIR || '';
const kWatch = 4;  // seconds of the intro before the key

// An invented board, so that its name is something to look for.
const kBoard = 'name = "LANTERN REEF"\nsysop_1_handle = "GLASSFISH"\n';
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'bbs-xterm-smoke-'));
const board = path.join(folder, 'board.toml');
fs.writeFileSync(board, kBoard);
after(() => fs.rmSync(folder, {recursive: true, force: true}));

function alive(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ').pop().split(' ')[0] !== 'Z';
  } catch {
    return false;
  }
}

// The pids of the processes below `pid`, from /proc.
function descendants(pid) {
  const children = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const ppid = Number(fs.readFileSync(`/proc/${name}/stat`, 'utf8').split(') ').pop().split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch {}
  }
  const out = [];
  const walk = (p) => (children.get(p) || []).forEach((c) => { out.push(c); walk(c); });
  walk(pid);
  return out;
}

// Runs `program` (started, listening) through websockify into xterm.js,
// watches, types x and waits for the end; every part is stopped at the end,
// whatever happened.
async function session(t, program, image, name) {
  const bridge = await startWebsockify(program.port);
  let page;
  try {
    page = await open({wsPort: bridge.port, image});
    // The program starts when the connection comes; websockify's process for
    // it and what that runs are the ones that must be gone at the end.
    await until(async () => (await page.state()).received > 0, 10, 'the first bytes on the screen');
    const started = [program.pid, ...descendants(program.pid), ...descendants(bridge.pid || 0)];
    await new Promise((r) => setTimeout(r, kWatch * 1000));
    await page.settled();
    const rows = await page.rows();
    const pixels = await page.imagePixels();
    const state = await page.state();
    t.diagnostic(`${name}: ${state.received} bytes received, ${rows.baseY} lines scrolled off`);
    for (const [i, row] of rows.rows.entries()) t.diagnostic(`${String(i).padStart(2)}|${row}`);
    t.diagnostic(pixels ? `image layer ${pixels.width} x ${pixels.height}, ${pixels.lit} lit pixels, cell ` +
                          `${pixels.cell.width} x ${pixels.cell.height}` : 'no image drawn');
    t.diagnostic(`answers sent: ${JSON.stringify(state.sent.map((b) => Buffer.from(b).toString('latin1')))}`);
    if (page.console.length) t.diagnostic(`console: ${page.console.join(' | ')}`);
    if (screenshotDir) await page.screenshot(path.join(screenshotDir, `${name}.png`));

    assert.ok(state.received > 1000, `only ${state.received} bytes reached the terminal`);
    assert.equal(state.closed, null, `the connection closed before the key: ${JSON.stringify(state.closed)}`);
    await page.type('x');
    await until(() => program.status() !== null, 10, 'the program to end after the key');
    assert.equal(program.status(), 0);
    await until(async () => (await page.state()).closed, 10, 'the WebSocket to close');
    await until(() => started.every((pid) => !alive(pid)), 5, `${started} to be gone`);
    return {rows, pixels};
  } finally {
    if (page) await page.close();
    await bridge.stop();
    await program.stop();
  }
}

describe('bbs-intro --terminal in xterm.js', () => {
  for (const image of [true, false]) {
    test(image ? 'with the image addon' : 'without the image addon', async (t) => {
      const host = await startTerminalHost(bbsIntro, ['--terminal', '--board', board],
                                           {env: {LANG: 'C.UTF-8', LC_ALL: null, LC_CTYPE: null}});
      await session(t, host, image, `terminal-${image ? 'image' : 'text'}`);
    });
  }
});

describe('bbs-intro --door on a socket in xterm.js', () => {
  for (const image of [true, false]) {
    test(image ? 'with the image addon' : 'without the image addon', async (t) => {
      const drop = path.join(folder, `DOOR32-${image ? 'image' : 'text'}.SYS`);
      const door = await startDoor(bbsIntro, drop, ['--board', board]);
      await session(t, door, image, `door-${image ? 'image' : 'text'}`);
    });
  }
});
