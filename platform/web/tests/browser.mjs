// What the browser tests and the pages' benchmark share: the environment
// ctest gives, the colour table by its rule, a canvas matched against a
// captured screen, a local server of the site, and Chromium through the
// locked playwright-core.
import {execFileSync} from 'node:child_process';
import {createRequire} from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

export function requiredEnv(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run this test through ctest`);
  return value;
}

export const siteDir = path.resolve(requiredEnv('BBS_SITE_DIR'));
export const captureTool = process.env.BBS_CAPTURE_TOOL;
const nodeDir = requiredEnv('BBS_NODE_DIR');
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
const screenshotDir = process.env.BBS_SCREENSHOT_DIR || '';
const {chromium} = createRequire(path.resolve(nodeDir, 'package.json'))('playwright-core');

export const kScreen = 320 * 200;
// The refresh of the PC's 320 x 200 mode: 25.175 MHz / (800 x 449).
export const kModeRate = 25175000 / (800 * 449);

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
const kRgb = paletteRgb();

// Whether the canvas shows `screen` (320 x 200 palette indices). Canvas
// pixel (x, y) shows screen pixel (floor((x + 0.5) * 320 / W), floor((y +
// 0.5) * 200 / H)): nearest-neighbour scaling by pixel centres.
export function showsScreen(screen, canvas) {
  const {width: w, height: h, rgba} = canvas;
  const xs = Array.from({length: w}, (_, x) => Math.floor((x + 0.5) * 320 / w));
  for (let y = 0; y < h; ++y) {
    const row = Math.floor((y + 0.5) * 200 / h) * 320;
    for (let x = 0; x < w; ++x) {
      const c = kRgb[screen[row + xs[x]]];
      const p = 4 * (y * w + x);
      if (rgba[p] !== c[0] || rgba[p + 1] !== c[1] || rgba[p + 2] !== c[2] || rgba[p + 3] !== 255) return false;
    }
  }
  return true;
}

// Runs the capture tool in a folder of its own holding `files` ({name:
// bytes}); `args` name them. Returns the folder's `output` file's bytes.
export function capture(args, files = {}, output = 'screens.raw', env = {}) {
  requiredEnv('BBS_CAPTURE_TOOL');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bbs-page-'));
  try {
    for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), bytes);
    execFileSync(captureTool, [...args, output], {cwd: dir, env: {...process.env, ...env}});
    return fs.readFileSync(path.join(dir, output));
  } finally {
    fs.rmSync(dir, {recursive: true});
  }
}

const kTypes = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};

// Serves the site; `board` (optional) answers /board.toml: {body} or {status};
// the files named in `missing` are answered 404.
export function serve(dir, board = null, missing = []) {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/\/$/, '/index.html');
    if (missing.includes(name.slice(1))) {
      res.writeHead(404).end();
      return;
    }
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

// Chromium with a profile of its own in a folder that close() removes.
export async function launch(options = {}) {
  if (!fs.existsSync(chromiumPath)) {
    throw new Error(`no Chromium at ${chromiumPath}: install Debian's chromium (scripts/install-deps)`);
  }
  const userDir = fs.mkdtempSync(path.join(os.tmpdir(), 'bbs-chromium-'));
  const context = await chromium.launchPersistentContext(userDir, {
    executablePath: chromiumPath,
    headless: true,
    // Chromium's own sandbox cannot run as root; elsewhere it stays on.
    chromiumSandbox: process.getuid() !== 0,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    viewport: {width: 1280, height: 720},
    deviceScaleFactor: 1,
    ...options,
  });
  return {
    context,
    close: async () => {
      await context.close();
      fs.rmSync(userDir, {recursive: true, force: true});
    },
  };
}

// The canvas #screen as {width, height, rgba, frame, exitCode, rect}.
export async function readCanvas(page) {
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

// Lets the page run `n` browser frames.
export async function frames(page, n) {
  await page.evaluate((count) => new Promise((resolve) => {
    const step = (left) => (left === 0 ? resolve() : requestAnimationFrame(() => step(left - 1)));
    step(count);
  }), n);
}

export async function screenshot(page, name, options = {}) {
  if (screenshotDir) await page.screenshot({path: path.join(screenshotDir, name), ...options});
}
