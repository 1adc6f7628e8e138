// bbs-intro in xterm.js, the terminal of most web front ends of boards and of
// web SSH, as a caller meets it: the door on a socket and the terminal host
// on a PTY, each behind Debian's websockify, in headless Chromium, with the
// image addon (sixel) and without it (tests/support/xtermjs).
//
//   - With the addon, the image layer holds a whole screen of the intro: a
//     640 x 400 image (2 x 2 device pixels to each of the intro's), kept off
//     the last row, every pixel the colour of one of the headless host's
//     screens.
//   - Without it, the buffer holds the page as text in UTF-8, the relief's
//     cells in the picture's columns for 80 x 24 (the 4:3 picture is 77
//     columns wide from column 1 there) and nothing in the columns outside
//     them; the door's colours are 24-bit, so that no theme stands in.
//   - Nothing is written past the 24th row (nothing scrolls off the top),
//     and a key ends the program: the door with 0, the terminal host with 1,
//     and nothing is left running.
//
// Environment: BBS_INTRO, BBS_CAPTURE_TOOL, BBS_XTERM_NODE_DIR (where npm ci
// put tests/support/xtermjs's locked packages), CHROMIUM, WEBSOCKIFY
// (optional), BBS_SCREENSHOT_DIR (optional: a screenshot of each terminal).
import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {open, startDoor, startTerminalHost, startWebsockify, until} from '../../../tests/support/xtermjs/xterm_page.mjs';

function requiredEnv(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run this test through ctest`);
  return value;
}
const bbsIntro = requiredEnv('BBS_INTRO');
const captureTool = requiredEnv('BBS_CAPTURE_TOOL');
const screenshotDir = process.env.BBS_SCREENSHOT_DIR || '';

// An invented board, so that its name and its sysop are words to look for.
const kName = 'REEF GLOW';
const kSysop = 'GLASSFISH';
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'bbs-xtermjs-'));
const board = path.join(folder, 'board.toml');
fs.writeFileSync(board, `name = "${kName}"\nsysop_1_handle = "${kSysop}"\n`);

const kScreen = 320 * 200;
const kPeriod = 1920;  // every screen there is: 120 frames a lap, 128 a pair of pages
const kCols = 80, kRows = 24;
let screens;  // the headless host's screens, canonical entries, as strings

// The colour table by its rule, independent of the code under test: entry
// 16a + b is (4a, 4a, 4b), 254 the shadow (16, 16, 16), 255 the face (63, 63,
// 63); 6-bit levels scaled to 8 bits, rounded.
function palette() {
  const to8 = (v) => Math.round(v * 255 / 63);
  const rgb = [];
  for (let e = 0; e < 256; ++e) {
    let level = [4 * (e >> 4), 4 * (e >> 4), 4 * (e & 15)];
    if (e === 254) level = [16, 16, 16];
    if (e === 255) level = [63, 63, 63];
    rgb.push(level.map(to8));
  }
  return rgb;
}
const kPalette = palette();
// Each entry to the lowest entry of the same colour (254 looks like 68).
const kCanonical = kPalette.map((c) => kPalette.findIndex((d) => d.every((v, i) => v === c[i])));

// The entry nearest to a pixel (sixel colours are whole percents).
const nearest = new Map();
function entryOf(r, g, b) {
  const key = (r << 16) | (g << 8) | b;
  if (!nearest.has(key)) {
    let best = 0;
    let bestD = Infinity;
    for (let e = 0; e < 256; ++e) {
      const c = kPalette[e];
      const d = (c[0] - r) ** 2 + (c[1] - g) ** 2 + (c[2] - b) ** 2;
      if (d < bestD) [best, bestD] = [e, d];
    }
    nearest.set(key, kCanonical[best]);
  }
  return nearest.get(key);
}

before(() => {
  const raw = path.join(folder, 'screens.raw');
  execFileSync(captureTool, ['--board', board, '--frames', String(kPeriod), raw]);
  const data = fs.readFileSync(raw);
  fs.rmSync(raw);
  screens = new Set();
  for (let f = 0; f < kPeriod; ++f) {
    const s = Buffer.from(data.subarray(f * kScreen, (f + 1) * kScreen)).map((e) => kCanonical[e]);
    screens.add(s.toString('latin1'));
  }
});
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

// What the image layer shows: null when it holds no whole screen of the
// intro, else where the image stands. The image is the layer's opaque
// pixels; each 2 x 2 block is one pixel of the intro, read at its centre.
function imageShowsAScreen(p) {
  let x0 = p.width, y0 = p.height, x1 = -1, y1 = -1;
  for (let y = 0; y < p.height; ++y) {
    for (let x = 0; x < p.width; ++x) {
      if (p.rgba[4 * (y * p.width + x) + 3] === 0) continue;
      x0 = Math.min(x0, x);
      x1 = Math.max(x1, x);
      y0 = Math.min(y0, y);
      y1 = Math.max(y1, y);
    }
  }
  if (x1 - x0 + 1 !== 640 || y1 - y0 + 1 !== 400) return null;
  const screen = Buffer.alloc(kScreen);
  for (let y = 0; y < 200; ++y) {
    for (let x = 0; x < 320; ++x) {
      const at = 4 * ((y0 + 2 * y + 1) * p.width + x0 + 2 * x + 1);
      screen[y * 320 + x] = entryOf(p.rgba[at], p.rgba[at + 1], p.rgba[at + 2]);
    }
  }
  return screens.has(screen.toString('latin1')) ? {x0, y0, y1} : null;
}

// Whether the rows show each word of `lines` (a line's blanks show the relief).
const shows = (rows, ...lines) => lines.join(' ').split(' ').every((w) => rows.some((r) => r.includes(w)));

// Runs `program` (started, listening) through websockify into xterm.js and
// checks what it shows, then types x and waits for the end with `status`;
// every part is stopped at the end, whatever happened.
async function call(program, image, name, {status, colourMode}) {
  const bridge = await startWebsockify(program.port);
  let page;
  try {
    page = await open({wsPort: bridge.port, image, cols: kCols, rows: kRows});
    await until(async () => (await page.state()).received > 0 || program.status() !== null, 10,
                'the first bytes on the screen');
    assert.equal(program.status(), null, `the program ended at once: ${program.stderr()}`);
    const started = [program.pid, ...descendants(program.pid), ...descendants(bridge.pid)];

    if (image) {
      const placed = await until(async () => {
        const p = await page.imagePixels();
        return p && imageShowsAScreen(p);
      }, 30, 'a whole screen of the intro in the image layer');
      // Centred across 640 pixels of 80 cells of 8, off the last row of 20.
      assert.equal(placed.x0, 0, 'the image is centred');
      assert.ok(placed.y1 < (kRows - 1) * 20, `the image reaches into the last row: ${placed.y1}`);
    } else {
      await until(async () => shows((await page.rows()).rows, kName, kSysop), 30, 'the board on the screen');
      await page.settled();
      const cells = await page.cells();
      for (let r = 0; r < kRows; ++r) {
        for (let c = 0; c < kCols; ++c) {
          const inside = c >= 1 && c <= 77;
          const cell = cells[r][c];
          assert.equal(cell.chars !== '' && cell.chars !== ' ', inside,
                       `row ${r + 1} column ${c + 1}: ${JSON.stringify(cell)}`);
          if (inside && colourMode) {
            assert.equal(cell.fg.mode, colourMode, `row ${r + 1} column ${c + 1}: ${JSON.stringify(cell)}`);
            assert.equal(cell.bg.mode, colourMode, `row ${r + 1} column ${c + 1}: ${JSON.stringify(cell)}`);
          }
        }
      }
    }
    const rows = await page.rows();
    assert.equal(rows.baseY, 0, 'something was written past the last row');
    if (screenshotDir) await page.screenshot(path.join(screenshotDir, `${name}.png`));
    assert.equal((await page.state()).closed, null, 'the connection closed before the key');

    await page.type('x');
    await until(() => program.status() !== null, 10, 'the program to end after the key');
    assert.equal(program.status(), status, program.stderr());
    await until(async () => (await page.state()).closed, 10, 'the WebSocket to close');
    await until(() => started.every((pid) => !alive(pid)), 5, 'every process of the call to be gone');
  } finally {
    if (page) await page.close();
    await bridge.stop();
    await program.stop();
  }
}

describe('the door on a socket in xterm.js', () => {
  for (const image of [true, false]) {
    test(image ? 'sixel, with the image addon' : 'text in UTF-8 and 24-bit colour, without it', async () => {
      const drop = path.join(folder, `DOOR32-${image ? 'image' : 'text'}.SYS`);
      const door = await startDoor(bbsIntro, drop, ['--board', board]);
      await call(door, image, `door-${image ? 'sixel' : 'text'}`, {status: 0, colourMode: 'rgb'});
    });
  }
});

describe('the terminal host on a PTY in xterm.js', () => {
  for (const image of [true, false]) {
    test(image ? 'sixel, with the image addon' : 'text, without it', async () => {
      const host = await startTerminalHost(bbsIntro, ['--terminal', '--board', board],
                                           {env: {LANG: 'C.UTF-8', LC_ALL: null, LC_CTYPE: null, COLORTERM: null}});
      await call(host, image, `terminal-${image ? 'sixel' : 'text'}`, {status: 1, colourMode: 'palette'});
    });
  }
});
