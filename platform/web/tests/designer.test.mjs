// The designer page as a sysop meets it, in headless Chromium.
//
// The form must be the board file's template as bbs-intro-board new writes
// it: its fields in its order, each input named by its key, as wide as its
// field, labelled, under the template's headings. What is typed shows on the
// canvas within two browser frames: the canvas must be the screen that
// bbs-intro-capture --board gives for the board.toml the page offers, which
// bbs-intro-board check accepts; BBSINTRO.COM must be what bbs-intro-board
// com makes of it, logon.ans what the capture tool writes of it, byte for
// byte. A refused entry or file shows the reader's line (as bbs-intro-board
// check words it) beside it, and no file is offered while it stands. All of
// it works offline once the page is loaded, and with the keyboard alone.
//
// Environment: as page.test.mjs, and BBS_BOARD_TOOL (bbs-intro-board),
// BBS_FFPROBE (ffprobe, for the recorded video).
import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {capture, frames, launch, readCanvas, requiredEnv, screenshot, serve, showsScreen, siteDir}
  from './browser.mjs';

const boardTool = requiredEnv('BBS_BOARD_TOOL');
const ffprobe = requiredEnv('BBS_FFPROBE');
const exampleBoard = new URL('../../../docs/example-board.toml', import.meta.url).pathname;

let server;
let base;
let browser;
let scratch;

before(async () => {
  server = await serve(siteDir);
  base = `http://127.0.0.1:${server.address().port}/`;
  browser = await launch();
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'bbs-designer-'));
});

after(async () => {
  await browser?.close();
  await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
  if (scratch) fs.rmSync(scratch, {recursive: true, force: true});
});

// Runs bbs-intro-board in a folder of its own holding `files`; its status,
// output and error output, and the bytes of `output` when it wrote one.
function runBoardTool(args, files, output = null) {
  const dir = fs.mkdtempSync(path.join(scratch, 'tool-'));
  for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), bytes);
  const run = spawnSync(boardTool, args, {cwd: dir, encoding: 'utf8'});
  const made = output && fs.existsSync(path.join(dir, output)) ? fs.readFileSync(path.join(dir, output)) : null;
  fs.rmSync(dir, {recursive: true});
  return {...run, made};
}

// The fields of bbs-intro-board new's template: key, width, entry, the note
// after "then", and the heading above it (its comment lines).
function templateFields() {
  const {made} = runBoardTool(['new', 'board.toml'], {}, 'board.toml');
  const fields = [];
  let heading = [];
  for (const line of made.toString('utf8').split('\n')) {
    const comment = /^# (.*)$/.exec(line);
    const field = /^(\w+) = "((?:[^"\\]|\\.)*)" +# at most (\d+)(?:, then "(.*)")?$/.exec(line);
    if (line === '') heading = [];
    else if (comment) heading.push(comment[1]);
    else if (field) {
      fields.push({key: field[1], entry: field[2].replace(/\\(.)/g, '$1'), width: Number(field[3]),
        then: field[4] ?? null, heading: heading.join('\n') || null});
      heading = [];
    }
  }
  return fields;
}

// Opens the designer; `problems` gathers what a person should never see,
// and `requests` every request the page makes from then on.
async function openDesigner(at = base) {
  const page = await browser.context.newPage();
  const problems = [];
  const requests = [];
  page.on('console', (m) => m.type() === 'error' && problems.push(`console: ${m.text()}`));
  page.on('pageerror', (e) => problems.push(`script error: ${e.message}`));
  page.on('request', (r) => requests.push(r.url()));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}`));
  await page.goto(`${at}designer.html`);
  await page.waitForFunction(() => document.getElementById('screen').dataset.frame, null, {timeout: 20000});
  // The files are offered once the first picture is painted.
  await page.waitForSelector('#get-board[href]', {timeout: 20000});
  return {page, problems, requests};
}

// The bytes of the file that activating `selector` (a click, or Enter when
// `key`) downloads, and the name the page gives it.
async function download(page, selector, key = false) {
  const [file] = await Promise.all([
    page.waitForEvent('download'),
    key ? page.keyboard.press('Enter') : page.click(selector),
  ]);
  return {name: file.suggestedFilename(), bytes: fs.readFileSync(await file.path())};
}

// Whether the canvas shows, two browser frames on, the screen the capture
// tool gives for `board` (board.toml's bytes) at the frame it says it shows.
async function showsBoard(page, board) {
  await frames(page, 2);
  const canvas = await readCanvas(page);
  assert.ok(canvas.frame >= 1 && canvas.frame <= 1920, `data-frame ${canvas.frame}`);
  const screen = capture(['--first', String(canvas.frame), '--frames', '1', '--board', 'board.toml'],
    {'board.toml': board});
  return showsScreen(screen, canvas);
}

// Replaces the whole of a field's entry, as a person does with the keyboard.
async function retype(page, key, text) {
  await page.focus(`input[name="${key}"]`);
  await page.keyboard.press('Control+A');
  await page.keyboard.type(text);
}

const offered = (page) => page.evaluate(() =>
  [...document.querySelectorAll('a[download]')].filter((a) => a.hasAttribute('href')).map((a) => a.id));

// The line bbs-intro-board check gives for `board`, without its own name.
function checkLine(board) {
  const run = runBoardTool(['check', 'board.toml'], {'board.toml': board});
  assert.equal(run.status, 2, run.stdout);
  return run.stderr.trim().split('\n').pop().replace(/^bbs-intro-board: /, '');
}

describe('the designer page', () => {
  test('is the template as a form beside the intro\'s own first frame, and small', async () => {
    const {page, problems} = await openDesigner();
    const canvas = await readCanvas(page);
    assert.deepEqual([canvas.width, canvas.height], [640, 480]);
    // Beside the form, in view, in a window 1280 wide.
    const form = await page.locator('#fields').boundingBox();
    assert.ok(canvas.rect.x >= form.x + form.width && canvas.rect.y < 720 - canvas.rect.height,
      `the canvas at ${JSON.stringify(canvas.rect)}, the form at ${JSON.stringify(form)}`);
    assert.ok(showsScreen(capture(['--first', String(canvas.frame), '--frames', '1']), canvas),
      `the canvas is not the intro's own frame ${canvas.frame}`);

    const inputs = await page.evaluate(() => [...document.querySelectorAll('#fields input')].map((input) => ({
      key: input.name, width: input.maxLength, entry: input.value,
      label: [...input.labels].map((l) => l.textContent),
      hint: document.getElementById(`hint-${input.name}`).textContent,
      heading: input.closest('fieldset').querySelector('legend').textContent,
      first: input.closest('fieldset').querySelector('input') === input,
      described: input.getAttribute('aria-describedby'),
    })));
    const template = templateFields();
    assert.equal(inputs.length, template.length);
    let heading = null;
    template.forEach((t, i) => {
      const f = inputs[i];
      heading = t.heading ?? heading;
      assert.deepEqual([f.key, f.width, f.entry, f.label], [t.key, t.width, t.entry, [t.key]]);
      assert.equal(f.hint, `at most ${t.width}` + (t.then ? `, then "${t.then}"` : ''));
      assert.equal(f.heading, heading, t.key);
      assert.equal(f.first, t.heading !== null, `${t.key} opens its group`);
      assert.equal(f.described, `hint-${t.key} problem-${t.key}`);
    });
    assert.deepEqual(await offered(page), ['get-board', 'get-com', 'get-ans']);
    await screenshot(page, 'designer.png', {fullPage: true});

    // All the designer's files together weigh at most twice the page's.
    const size = (names) => names.reduce((sum, n) => sum + fs.statSync(path.join(siteDir, n)).size, 0);
    const designer = size(['designer.html', 'designer.js', 'designer.wasm', 'BBSINTRO.COM']);
    const pageFiles = size(['index.html', 'intro.js', 'intro.wasm']);
    assert.ok(designer <= 2 * pageFiles, `${designer} bytes against the page's ${pageFiles}`);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('offline, what is typed is on the canvas two frames on, and each file is the tools\' own', async () => {
    const {page, problems, requests} = await openDesigner();
    const loaded = requests.length;
    await browser.context.setOffline(true);
    try {
      // A name with a letter of code page 437's upper half, a handle on
      // page 1 and a list on page 2, with a quote and a backslash.
      await retype(page, 'name', 'CAFÉ BBS');
      await retype(page, 'sysop_1_handle', 'ÆTHER');
      await retype(page, 'world_hq_1', 'ALPHA "BETA" GAMMA\\DELTA ░▒▓');
      const board = await download(page, '#get-board');
      assert.equal(board.name, 'board.toml');
      const text = board.bytes.toString('utf8');
      assert.match(text, /^name = "CAFÉ BBS" +# at most 9$/m);
      assert.match(text, /^world_hq_1 = "ALPHA \\"BETA\\" GAMMA\\\\DELTA ░▒▓" +# at most 36$/m);
      const check = runBoardTool(['check', 'board.toml'], {'board.toml': board.bytes});
      assert.equal(check.status, 0, check.stderr);
      assert.match(check.stdout, /name +8 of {2}9 {2}"CAFÉ BBS"/);
      assert.ok(await showsBoard(page, board.bytes), 'the canvas is not the capture of the board offered');
      // Page 2 holds world_hq_1: the canvas shows it there too.
      await page.check('input[name="pages"][value="2"]');
      assert.ok(await showsBoard(page, board.bytes), 'page 2 is not the capture of the board offered');

      const com = await download(page, '#get-com');
      assert.equal(com.name, 'BBSINTRO.COM');
      const made = runBoardTool(['com', 'board.toml', 'OUT.COM'], {'board.toml': board.bytes}, 'OUT.COM');
      assert.equal(made.status, 0, made.stderr);
      assert.ok(com.bytes.equals(made.made), 'BBSINTRO.COM is not what bbs-intro-board com makes');

      const before = await page.evaluate(() => new Date().toISOString().slice(0, 10));
      const ans = await download(page, '#get-ans');
      const day = await page.evaluate(() => new Date().toISOString().slice(0, 10));
      assert.equal(ans.name, 'logon.ans');
      if (before === day) {
        const epoch = String(Date.parse(`${day}T12:00:00Z`) / 1000);
        const logon = capture(['--board', 'board.toml', '--frames', '1'], {'board.toml': board.bytes}, 'logon.ans',
          {SOURCE_DATE_EPOCH: epoch});
        assert.ok(ans.bytes.equals(logon), 'logon.ans is not what bbs-intro-capture writes');
      }
      // Nothing asked of the network since the page loaded.
      assert.deepEqual(requests.slice(loaded).filter((url) => !url.startsWith('blob:')), []);
    } finally {
      await browser.context.setOffline(false);
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a refused entry shows the reader\'s line beside it, and nothing is offered while it stands', async () => {
    const {page, problems} = await openDesigner();
    const good = (await download(page, '#get-board')).bytes;
    await retype(page, 'sysop_2_group', 'PHOSPHOR€');
    const alert = page.locator('#problem-sysop_2_group');
    const refused = good.toString('utf8').replace(/^sysop_2_group = "PHOSPHOR"/m, 'sysop_2_group = "PHOSPHOR€"');
    assert.equal(await alert.innerText(), checkLine(refused));
    assert.equal(await page.getAttribute('input[name="sysop_2_group"]', 'aria-invalid'), 'true');
    assert.deepEqual(await offered(page), []);
    assert.equal(await page.isDisabled('#record'), true);
    // The canvas keeps the board last accepted.
    assert.ok(await showsBoard(page, good));
    await screenshot(page, 'designer-refused.png');

    await page.keyboard.press('Backspace');
    assert.equal(await alert.innerText(), '');
    assert.deepEqual(await offered(page), ['get-board', 'get-com', 'get-ans']);
    assert.ok((await download(page, '#get-board')).bytes.equals(good));
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a board file from disk fills the form; a refused one says why beside the file input', async () => {
    const {page, problems} = await openDesigner();
    const alert = page.locator('#open-problem');
    // An entry too long, a file over 8 KB, one larger than the page reads.
    for (const [name, bytes] of [['my board.toml', 'name = "THE NAME THAT IS FAR TOO LONG"\n'],
      ['big.toml', '#'.repeat(9000)], ['huge.toml', '#'.repeat(70000)]]) {
      const file = path.join(scratch, name);
      fs.writeFileSync(file, bytes);
      await page.setInputFiles('#open', file);
      await page.waitForFunction((n) => document.getElementById('open-problem').textContent.startsWith(n), name);
      const run = runBoardTool(['check', name], {[name]: bytes});
      assert.equal(await alert.innerText(), run.stderr.trim().split('\n').pop().replace(/^bbs-intro-board: /, ''));
      assert.equal(await page.inputValue('input[name="name"]'), 'VOXELMOON');
      assert.deepEqual(await offered(page), []);
    }

    await page.setInputFiles('#open', exampleBoard);
    await page.waitForFunction(() => document.getElementById('open-problem').textContent === '');
    const board = (await download(page, '#get-board')).bytes;
    assert.ok(await showsBoard(page, fs.readFileSync(exampleBoard)), 'the canvas is not the example board\'s');
    assert.ok(await showsBoard(page, board));
    // The example leaves some fields out: they keep the program's own entries.
    const template = templateFields();
    const given = new Set([...fs.readFileSync(exampleBoard, 'utf8').matchAll(/^(\w+) =/gm)].map((m) => m[1]));
    for (const t of template.filter((f) => !given.has(f.key))) {
      assert.equal(await page.inputValue(`input[name="${t.key}"]`), t.entry, t.key);
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('without BBSINTRO.COM beside it, it says so and offers the other files', async () => {
    const s = await serve(siteDir, null, ['BBSINTRO.COM']);
    try {
      const {page, problems} = await openDesigner(`http://127.0.0.1:${s.address().port}/`);
      assert.equal(await page.locator('#make-problem').innerText(),
        'BBSINTRO.COM: the server answered 404 for it (serve it beside designer.html, then reload the page)');
      assert.deepEqual(await offered(page), ['get-board', 'get-ans']);
      // The browser's own note of the 404 is the only console error.
      assert.deepEqual(problems.filter((p) => !p.includes('404')), []);
      await page.close();
    } finally {
      await new Promise((resolve) => s.close(resolve));
    }
  });

  test('a page can be held, and the pages turn again', async () => {
    const {page, problems} = await openDesigner();
    // The frames shown over `ms` milliseconds, one a browser frame.
    const shown = (ms) => page.evaluate((span) => new Promise((resolve) => {
      const c = document.getElementById('screen');
      const seen = [];
      const start = performance.now();
      const step = () => {
        seen.push(Number(c.dataset.frame));
        if (performance.now() - start < span) requestAnimationFrame(step); else resolve(seen);
      };
      requestAnimationFrame(step);
    }), ms);
    const pageOf = (f) => (f % 128 >= 64 ? 2 : 1);
    for (const held of [2, 1]) {
      await page.check(`input[name="pages"][value="${held}"]`);
      await frames(page, 1);
      const seen = await shown(2200);  // more than a page's 64 frames
      assert.deepEqual([...new Set(seen.map(pageOf))], [held], `page ${held} held: frames ${seen}`);
      assert.ok(new Set(seen).size > seen.length / 2, 'the lights go on');
      const board = (await download(page, '#get-board')).bytes;
      assert.ok(await showsBoard(page, board));
    }
    await page.check('input[name="pages"][value="0"]');
    assert.deepEqual(new Set((await shown(2200)).map(pageOf)), new Set([1, 2]));
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('works with the keyboard alone: tab order, labels, typing, a page, a file', async () => {
    const {page, problems} = await openDesigner();
    const focused = () => page.evaluate(() => {
      const e = document.activeElement;
      return e.name && e.type === 'text' ? e.name : e.id || `${e.name}=${e.value}`;
    });
    const order = [];
    for (let i = 0; i < 29; ++i) {
      await page.keyboard.press('Tab');
      order.push(await focused());
    }
    const keys = templateFields().map((f) => f.key);
    assert.deepEqual(order, ['open', ...keys, 'pages=0', 'get-board', 'get-com', 'get-ans', 'record']);

    // Back to the name by keyboard, typed over; a page chosen with the arrows.
    for (let i = 0; i < 4 + keys.length; ++i) await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(), 'name');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('KEYS');
    for (let i = 0; i < keys.length; ++i) await page.keyboard.press('Tab');
    await page.keyboard.press('ArrowRight');
    assert.equal(await focused(), 'pages=1');
    assert.equal(await page.isChecked('input[name="pages"][value="1"]'), true);
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'get-board');
    const board = await download(page, null, true);
    assert.match(board.bytes.toString('utf8'), /^name = "KEYS" /m);
    assert.ok(await showsBoard(page, board.bytes));
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('records one lap of the lights as a video', async () => {
    const {page, problems} = await openDesigner();
    await page.click('#record');
    const link = page.locator('#get-video');
    // A field refused while it records: the lap is not offered once it ends.
    await retype(page, 'name', '☃');
    await page.waitForFunction(() => document.getElementById('record').textContent === 'Record one lap', null,
      {timeout: 20000});
    assert.equal(await link.isVisible(), false);
    assert.deepEqual(await offered(page), []);
    await retype(page, 'name', 'VOXELMOON');
    await link.waitFor({state: 'visible', timeout: 20000});
    const video = await download(page, '#get-video');
    assert.match(video.name, /^intro-lap\.(webm|mp4)$/);
    const file = path.join(scratch, video.name);
    fs.writeFileSync(file, video.bytes);
    const probe = JSON.parse(execFileSync(ffprobe, ['-v', 'error', '-select_streams', 'v:0', '-show_entries',
      'stream=width,height:packet=pts_time', '-of', 'json', file], {encoding: 'utf8'}));
    assert.deepEqual([probe.streams[0].width, probe.streams[0].height], [640, 480]);
    const times = probe.packets.map((p) => Number(p.pts_time));
    const lap = 120 / (25175000 / (800 * 449));
    // One lap: 1.71 s of pictures, at the browser's refresh or near it.
    assert.ok(times.length >= 30, `${times.length} pictures`);
    assert.ok(Math.abs(Math.max(...times) - lap) < 0.4, `the last picture at ${Math.max(...times)} s`);
    // While a field is refused, the recorded lap is not offered either.
    await retype(page, 'name', '☃');
    assert.deepEqual(await offered(page), []);
    assert.equal(await link.isVisible(), false);
    await page.keyboard.press('Backspace');
    assert.deepEqual(await offered(page), ['get-board', 'get-com', 'get-ans', 'get-video']);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('opened as a file it says on the page how to serve it', async () => {
    const page = await browser.context.newPage();
    await page.goto('file://' + path.join(siteDir, 'designer.html'));
    const note = page.locator('#served-only');
    await note.waitFor({state: 'visible', timeout: 10000});
    assert.match(await note.innerText(), /scripts\/serve-web/);
    assert.equal(await page.locator('#screen').isVisible(), false);
    await page.close();
  });
});
