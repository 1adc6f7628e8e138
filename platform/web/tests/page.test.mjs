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
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {capture, captureTool, frames, kModeRate, kScreen, launch, readCanvas, screenshot, serve, showsScreen,
  siteDir} from './browser.mjs';

const kFrames = 600;  // 8.6 seconds at 70.086 frames a second

// Whether the canvas shows captured frame f (1-based) of `screens`.
function showsFrame(screens, canvas, f) {
  return showsScreen(screens.subarray((f - 1) * kScreen, f * kScreen), canvas);
}

// Which captured frame (1-based) the canvas shows, or 0 for none.
function matchFrame(screens, canvas) {
  for (let f = 1; f <= kFrames; ++f) if (showsFrame(screens, canvas, f)) return f;
  return 0;
}

let server;
let base;
let context;
let screens;
const boardServers = [];

// A board.toml with a made board, and the headless host's screens of it.
const madeBoard = fs.readFileSync(new URL('../../../docs/example-board.toml', import.meta.url));
let madeScreens;

// Captures the first kFrames screens, of `board` when given.
function captureScreens(board) {
  const args = ['--frames', String(kFrames)];
  if (board) args.push('--board', 'board.toml');
  return capture(args, board ? {'board.toml': board} : {});
}

// The base address of a server of the site whose /board.toml is `board`.
async function serveBoard(board) {
  const s = await serve(path.resolve(siteDir), board);
  boardServers.push(s);
  return `http://127.0.0.1:${s.address().port}/`;
}

let browser;

before(async () => {
  server = await serve(siteDir);
  base = `http://127.0.0.1:${server.address().port}/`;
  screens = captureScreens(null);
  madeScreens = captureScreens(madeBoard);
  browser = await launch({hasTouch: true});
  context = browser.context;
});

after(async () => {
  await browser?.close();
  await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
  for (const s of boardServers) await new Promise((resolve) => s.close(resolve));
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

// Waits until the canvas shows more than black: the first frame is on it.
async function waitForPicture(page) {
  await page.waitForFunction(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    for (let i = 0; i < d.length; i += 4) if (d[i] | d[i + 1] | d[i + 2]) return true;
    return false;
  }, null, {polling: 50, timeout: 20000});
}

function isBlack(canvas) {
  for (let p = 0; p < canvas.rgba.length; p += 4) {
    if (canvas.rgba[p] || canvas.rgba[p + 1] || canvas.rgba[p + 2] || canvas.rgba[p + 3] !== 255) return false;
  }
  return true;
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
