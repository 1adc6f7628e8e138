// The browser page as a person meets it, in headless Chromium.
//
// A local server started here serves the built site. The canvas's pixels are
// read back and must be the 4:3 picture of one of the screens that the
// headless host computes (bbs-intro-capture), coloured by the palette's rule
// and scaled without smoothing. A key that is not a modifier alone, a click
// or a tap ends the intro: the canvas turns black and stays so. The frame
// shown after a measured interval is within a few frames of 70.086 a second
// on the browser's 60 Hz refresh, so some frames are never shown. A
// board.toml beside the page shows that board, as bbs-intro-capture --board
// does; one that is refused puts its one line on the page instead.
//
// Environment: BBS_SITE_DIR (the built site), BBS_CAPTURE_TOOL, BBS_NODE_DIR
// (where npm ci put playwright-core), CHROMIUM (default /usr/bin/chromium),
// BBS_SCREENSHOT_DIR (optional: screenshots of the page are written there).
import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync, spawnSync} from 'node:child_process';
import {createRequire} from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

const siteDir = requiredEnv('BBS_SITE_DIR');
const captureTool = requiredEnv('BBS_CAPTURE_TOOL');
const nodeDir = requiredEnv('BBS_NODE_DIR');
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
const screenshotDir = process.env.BBS_SCREENSHOT_DIR || '';
const {chromium} = createRequire(path.join(nodeDir, 'package.json'))('playwright-core');

const kFrames = 600;  // 8.6 seconds at 70.086 frames a second
const kScreen = 320 * 200;
// The refresh of the PC's 320 x 200 mode: 25.175 MHz / (800 x 449).
const kModeRate = 25175000 / (800 * 449);

function requiredEnv(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run this test through ctest`);
  return value;
}

// The colour table by its rule, independent of the code under test: entry
// 16a + b is (4a, 4a, 4b), 254 the shadow (16, 16, 16), 255 the face (63, 63,
// 63); 6-bit levels scaled to 8 bits, rounded to nearest.
function paletteRgb() {
  const to8 = (v) => Math.round(v * 255 / 63);
  const rgb = [];
  for (let e = 0; e < 256; ++e) {
    const a = e >> 4;
    const b = e & 15;
    let level = [4 * a, 4 * a, 4 * b];
    if (e === 254) level = [16, 16, 16];
    if (e === 255) level = [63, 63, 63];
    rgb.push(level.map(to8));
  }
  return rgb;
}

// Whether the canvas shows captured frame f (1-based). Canvas pixel (x, y)
// shows screen pixel (floor((x + 0.5) * 320 / W), floor((y + 0.5) * 200 /
// H)): nearest-neighbour scaling by pixel centres.
function showsFrame(screens, canvas, f) {
  const {width: w, height: h, rgba} = canvas;
  const xs = Array.from({length: w}, (_, x) => Math.floor((x + 0.5) * 320 / w));
  const rgb = paletteRgb();
  const screen = screens.subarray((f - 1) * kScreen, f * kScreen);
  for (let y = 0; y < h; ++y) {
    const row = Math.floor((y + 0.5) * 200 / h) * 320;
    for (let x = 0; x < w; ++x) {
      const c = rgb[screen[row + xs[x]]];
      const p = 4 * (y * w + x);
      if (rgba[p] !== c[0] || rgba[p + 1] !== c[1] || rgba[p + 2] !== c[2] || rgba[p + 3] !== 255) return false;
    }
  }
  return true;
}

// Which captured frame (1-based) the canvas shows, or 0 for none.
function matchFrame(screens, canvas) {
  for (let f = 1; f <= kFrames; ++f) if (showsFrame(screens, canvas, f)) return f;
  return 0;
}

const kTypes = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};

// Serves the site; `board` (optional) answers /board.toml: {body} or {status}.
function serve(dir, board = null) {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/\/$/, '/index.html');
    if (board && name === '/board.toml') {
      res.writeHead(board.status || 200, {'Content-Type': 'application/toml'}).end(board.body);
      return;
    }
    const file = path.join(dir, path.normalize(name));
    if (!file.startsWith(dir + path.sep) || !fs.existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream'});
    res.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

let server;
let base;
let context;
let screens;
let userDir;
const boardServers = [];

// A board.toml with a made board, and the headless host's screens of it.
const madeBoard = fs.readFileSync(new URL('../../../docs/example-board.toml', import.meta.url));
let madeScreens;

// Captures the first kFrames screens, of `board` when given.
function capture(board) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bbs-page-'));
  const args = ['--frames', String(kFrames)];
  if (board) {
    fs.writeFileSync(path.join(dir, 'board.toml'), board);
    args.push('--board', 'board.toml');
  }
  execFileSync(captureTool, [...args, 'screens.raw'], {cwd: dir});
  const raw = fs.readFileSync(path.join(dir, 'screens.raw'));
  fs.rmSync(dir, {recursive: true});
  return raw;
}

// The base address of a server of the site whose /board.toml is `board`.
async function serveBoard(board) {
  const s = await serve(path.resolve(siteDir), board);
  boardServers.push(s);
  return `http://127.0.0.1:${s.address().port}/`;
}

before(async () => {
  if (!fs.existsSync(chromiumPath)) {
    throw new Error(`no Chromium at ${chromiumPath}: install Debian's chromium (scripts/install-deps)`);
  }
  server = await serve(path.resolve(siteDir));
  base = `http://127.0.0.1:${server.address().port}/`;
  screens = capture(null);
  madeScreens = capture(madeBoard);
  userDir = fs.mkdtempSync(path.join(os.tmpdir(), 'bbs-chromium-'));
  context = await chromium.launchPersistentContext(userDir, {
    executablePath: chromiumPath,
    headless: true,
    // Chromium's own sandbox cannot run as root; elsewhere it stays on.
    chromiumSandbox: process.getuid() !== 0,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    viewport: {width: 1280, height: 720},
    deviceScaleFactor: 1,
    hasTouch: true,
  });
});

after(async () => {
  await context?.close();
  await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
  for (const s of boardServers) await new Promise((resolve) => s.close(resolve));
  if (userDir) fs.rmSync(userDir, {recursive: true, force: true});
});

// Opens the page and records what a person should never see: console errors,
// script errors and requests that leave the local server. The browser's own
// note that board.toml was not there (or not given) is none: the page asks
// for it whether or not there is one.
async function openPage(viewport, at = base) {
  const page = await context.newPage();
  const problems = [];
  const boardNote = (m) => m.text().startsWith('Failed to load resource') && m.location().url === `${at}board.toml`;
  page.on('console', (m) => m.type() === 'error' && !boardNote(m) && problems.push(`console: ${m.text()}`));
  page.on('pageerror', (e) => problems.push(`script error: ${e.message}`));
  page.on('request', (r) => !r.url().startsWith(at) && !r.url().startsWith('data:') &&
    problems.push(`request off the local server: ${r.url()}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}`));
  await page.setViewportSize(viewport);
  await page.goto(at);
  return {page, problems};
}

async function readCanvas(page) {
  const got = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    const r = c.getBoundingClientRect();
    return {width: c.width, height: c.height, data: btoa(text), exitCode: c.dataset.exitCode ?? null,
      frame: Number(c.dataset.frame),
      rect: {x: r.x, y: r.y, width: r.width, height: r.height}};
  });
  return {...got, rgba: Buffer.from(got.data, 'base64')};
}

// Waits until the canvas shows more than black: the first frame is on it.
async function waitForPicture(page) {
  await page.waitForFunction(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    for (let i = 0; i < d.length; i += 4) if (d[i] | d[i + 1] | d[i + 2]) return true;
    return false;
  }, null, {polling: 50, timeout: 20000});
}

// Lets the page run a few browser frames.
async function frames(page, n) {
  await page.evaluate((count) => new Promise((resolve) => {
    const step = (left) => (left === 0 ? resolve() : requestAnimationFrame(() => step(left - 1)));
    step(count);
  }), n);
}

function isBlack(canvas) {
  for (let p = 0; p < canvas.rgba.length; p += 4) {
    if (canvas.rgba[p] || canvas.rgba[p + 1] || canvas.rgba[p + 2] || canvas.rgba[p + 3] !== 255) return false;
  }
  return true;
}

async function screenshot(page, name) {
  if (screenshotDir) await page.screenshot({path: path.join(screenshotDir, name)});
}

function assertShowsFrame(canvas, what) {
  const frame = matchFrame(screens, canvas);
  assert.ok(frame > 0, `${what}: the canvas is none of the intro's frames 1 to ${kFrames}`);
  return frame;
}

describe('the browser page', () => {
  test('shows the 4:3 picture of an intro screen, as large as the window allows', async () => {
    const {page, problems} = await openPage({width: 1280, height: 720});
    await waitForPicture(page);
    const wide = await readCanvas(page);
    // 1280 x 720 holds 960 x 720 at most, centred.
    assert.deepEqual([wide.width, wide.height], [960, 720]);
    assert.deepEqual(wide.rect, {x: 160, y: 0, width: 960, height: 720});
    const first = assertShowsFrame(wide, 'wide window');
    await screenshot(page, 'page-wide.png');

    // A taller window: the canvas is fitted again, 1024 x 768, centred.
    await page.setViewportSize({width: 1024, height: 900});
    await frames(page, 2);
    const tall = await readCanvas(page);
    assert.deepEqual([tall.width, tall.height], [1024, 768]);
    assert.deepEqual(tall.rect, {x: 0, y: 66, width: 1024, height: 768});
    const later = assertShowsFrame(tall, 'tall window');
    assert.ok(later > first, `the intro moves on: frame ${first}, then ${later}`);
    assert.equal(tall.exitCode, null);
    await screenshot(page, 'page-tall.png');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('keeps 70.086 frames a second on the browser\'s refresh, leaving some frames unshown', async () => {
    const {page, problems} = await openPage({width: 1280, height: 720});
    await waitForPicture(page);
    // In the page, at every browser frame for three seconds: its time and
    // the frame shown.
    const seen = await page.evaluate(() => new Promise((resolve) => {
      const c = document.getElementById('screen');
      const seen = [];
      const step = (time) => {
        seen.push({time, frame: Number(c.dataset.frame)});
        if (time - seen[0].time < 3000) requestAnimationFrame(step); else resolve(seen);
      };
      requestAnimationFrame(step);
    }));
    const first = seen[0];
    const last = seen[seen.length - 1];
    const seconds = (last.time - first.time) / 1000;
    // A browser frame that comes more than four frames' time late (a busy
    // machine) is a stall: the clock carries on from the newest frame with
    // one more, rather than catching up. Each stall widens the margin by one.
    let expected = 0;
    let stalls = 0;
    for (let i = 1; i < seen.length; ++i) {
      const due = (seen[i].time - seen[i - 1].time) / 1000 * kModeRate;
      if (due > 4.5) {
        ++stalls;
        expected += 1;
      } else {
        expected += due;
      }
    }
    const advanced = last.frame - first.frame;
    assert.ok(Math.abs(advanced - expected) <= 3 + stalls,
      `${advanced} frames in ${seconds.toFixed(2)} s, ${expected.toFixed(1)} expected (${stalls} stalls)`);
    assert.ok(stalls <= 10, `${stalls} stalls in ${seconds.toFixed(2)} s: too busy a machine to tell the rate`);
    // 60 refreshes a second show 60 of the 70 frames: the frame shown moves
    // on by two at about one refresh in six.
    const refreshes = seen.length - 1;
    assert.ok(advanced >= 1.1 * refreshes, `${advanced} frames in ${refreshes} browser frames`);
    // And the canvas is the headless screen of the frame it says it shows.
    const canvas = await readCanvas(page);
    assert.ok(showsFrame(screens, canvas, canvas.frame), `the canvas is not frame ${canvas.frame}`);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a modifier key alone leaves it running', async () => {
    const {page, problems} = await openPage({width: 1280, height: 720});
    await waitForPicture(page);
    for (const key of ['Shift', 'Control', 'Alt', 'CapsLock']) await page.keyboard.press(key);
    await frames(page, 5);
    const canvas = await readCanvas(page);
    assert.equal(canvas.exitCode, null, 'a modifier key alone ended the intro');
    assertShowsFrame(canvas, 'after modifier keys');
    assert.deepEqual(problems, []);
    await page.close();
  });

  const endings = [
    ['a letter key', (page) => page.keyboard.press('a')],
    ['Enter', (page) => page.keyboard.press('Enter')],
    ['Shift with a letter', (page) => page.keyboard.press('Shift+B')],
    ['a click', (page) => page.mouse.click(640, 360)],
    ['a tap', (page) => page.touchscreen.tap(640, 360)],
  ];
  test('opened as a file it says on the page how to serve it', async () => {
    const page = await context.newPage();
    await page.goto('file://' + path.resolve(siteDir, 'index.html'));
    const note = page.locator('#served-only');
    await note.waitFor({state: 'visible', timeout: 10000});
    assert.match(await note.innerText(), /scripts\/serve-web/);
    assert.equal(await page.locator('#screen').isVisible(), false);
    await screenshot(page, 'page-as-file.png');
    await page.close();
  });

  for (const [name, end] of endings) {
    test(`${name} ends it: the black text screen, and the loop stops`, async () => {
      const {page, problems} = await openPage({width: 1280, height: 720});
      await waitForPicture(page);
      await end(page);
      await frames(page, 2);
      const ended = await readCanvas(page);
      assert.ok(isBlack(ended), 'the canvas is black once the intro has ended');
      assert.equal(ended.exitCode, '1');
      // No frame follows: the canvas is still black ten browser frames later.
      await frames(page, 10);
      assert.ok(isBlack(await readCanvas(page)), 'the canvas stays black');
      if (name === 'a letter key') await screenshot(page, 'page-ended.png');
      assert.deepEqual(problems, []);
      await page.close();
    });
  }

  test('a board.toml beside the page shows that board, the screens of bbs-intro-capture --board', async () => {
    const {page, problems} = await openPage({width: 1280, height: 720}, await serveBoard({body: madeBoard}));
    await waitForPicture(page);
    // A frame of page 1, then one of page 2 (frames 65 to 128): the made
    // board's name and numbers are on both.
    for (const from of [0, 70]) {
      await page.waitForFunction((f) => Number(document.getElementById('screen').dataset.frame) > f, from,
        {polling: 20, timeout: 10000});
      const canvas = await readCanvas(page);
      assert.ok(showsFrame(madeScreens, canvas, canvas.frame), `the canvas is not frame ${canvas.frame} of the board`);
      assert.ok(!showsFrame(screens, canvas, canvas.frame), `frame ${canvas.frame} shows the intro's own board`);
    }
    await screenshot(page, 'page-board.png');
    assert.deepEqual(problems, []);
    await page.close();
  });

  // The line that bbs-intro-capture gives for `board` as board.toml, without
  // its own name and advice: the page checks it the same way.
  function captureRefusal(board) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bbs-page-'));
    fs.writeFileSync(path.join(dir, 'board.toml'), board);
    const run = spawnSync(captureTool, ['--board', 'board.toml', '--frames', '1', 'x.raw'], {cwd: dir, encoding: 'utf8'});
    fs.rmSync(dir, {recursive: true});
    assert.equal(run.status, 2, run.stderr);
    return run.stderr.replace(/^bbs-intro-capture: /, '').replace(/ \(see bbs-intro-board check\)\n$/, '');
  }

  const kReload = ' (see bbs-intro-board check; fix board.toml beside index.html, then reload the page)';
  const refusals = [
    // 29 characters from column 8, after `name = "`; the name's field is 9 wide.
    ['a board file that does not fit', {body: 'name = "THE NAME THAT IS FAR TOO LONG"\n'},
      'board.toml:1:8: name: 29 characters, at most 9 fit' + kReload],
    ['a board.toml that the server will not give', {status: 403, body: 'no'},
      'board.toml: the server answered 403 for it (let it serve the file, or remove it, then reload the page)'],
  ];
  for (const [name, board, line] of refusals) {
    test(`${name}: its one line on the page in place of the intro`, async () => {
      const {page, problems} = await openPage({width: 1280, height: 720}, await serveBoard(board));
      const note = page.locator('#board-refused');
      await note.waitFor({state: 'visible', timeout: 20000});
      assert.equal(await note.innerText(), line);
      if (!board.status) assert.equal(captureRefusal(board.body) + kReload, line);
      const state = await page.evaluate(() => {
        const c = document.getElementById('screen');
        return {exitCode: c.dataset.exitCode, frame: c.dataset.frame ?? null, shown: c.checkVisibility()};
      });
      assert.deepEqual(state, {exitCode: '2', frame: null, shown: false});
      if (!board.status) await screenshot(page, 'page-refused.png');
      assert.deepEqual(problems, []);
      await page.close();
    });
  }
});
