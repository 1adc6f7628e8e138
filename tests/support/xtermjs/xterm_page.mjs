// xterm.js in headless Chromium as a caller's terminal, for the tests.
//
//   const bridge = await startWebsockify(targetPort);   // {port, stop()}
//   const page = await open({wsPort: bridge.port, image: true});
//   await page.rows(); await page.cells(); await page.imagePixels();
//   await page.type('x'); page.console; await page.close(); await bridge.stop();
//
// The program's side is a TCP port on 127.0.0.1; Debian's websockify turns
// it into the WebSocket that terminal.html joins. startTerminalHost() puts a
// program on a PTY behind such a port (pty_bridge.py), startDoor() a door on
// the socket that port accepts (door_on_socket.py).
//
// Environment: BBS_XTERM_NODE_DIR (where npm ci put the locked packages),
// CHROMIUM (default /usr/bin/chromium), WEBSOCKIFY (default
// /usr/bin/websockify), PYTHON (default python3).
import {spawn} from 'node:child_process';
import {createRequire} from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const python = process.env.PYTHON || 'python3';

function nodeDir() {
  const dir = process.env.BBS_XTERM_NODE_DIR;
  if (!dir) throw new Error('BBS_XTERM_NODE_DIR is not set: where npm ci installed tests/support/xtermjs');
  return dir;
}

const kTypes = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.map': 'application/json'};

// Serves terminal.html and the two packages' lib and css folders.
function serve() {
  const modules = path.join(nodeDir(), 'node_modules', '@xterm');
  const roots = {
    '/xterm/': path.join(modules, 'xterm'),
    '/addon-image/': path.join(modules, 'addon-image'),
  };
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    let file = null;
    if (name === '/favicon.ico') {
      res.writeHead(204).end();
      return;
    }
    if (name === '/terminal.html') file = path.join(here, 'terminal.html');
    for (const [prefix, root] of Object.entries(roots)) {
      if (!name.startsWith(prefix)) continue;
      const rest = path.normalize(name.slice(prefix.length));
      if (/^(lib|css)\//.test(rest)) file = path.join(root, rest);
    }
    if (!file || !fs.existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream'});
    res.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Resolves when `check` returns a true value, polling every 50 ms; rejects
// after `seconds` with `what` in the message.
export async function until(check, seconds, what) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${seconds} s waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Opens terminal.html in a new headless Chromium joined to ws://127.0.0.1:wsPort.
export async function open({wsPort, image = false, cols = 80, rows = 24} = {}) {
  const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
  if (!fs.existsSync(chromiumPath)) {
    throw new Error(`no Chromium at ${chromiumPath}: install Debian's chromium`);
  }
  const {chromium} = createRequire(path.join(nodeDir(), 'package.json'))('playwright-core');
  const server = await serve();
  const userDir = fs.mkdtempSync(path.join(os.tmpdir(), 'bbs-xterm-'));
  let context;
  try {
    context = await chromium.launchPersistentContext(userDir, {
      executablePath: chromiumPath,
      headless: true,
      // Chromium's own sandbox cannot run as root; elsewhere it stays on.
      chromiumSandbox: process.getuid() !== 0,
      args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
             '--disable-component-update', '--disable-sync'],
      viewport: {width: 1280, height: 800},
    });
  } catch (e) {
    server.close();
    fs.rmSync(userDir, {recursive: true, force: true});
    throw e;
  }
  const page = context.pages()[0] || await context.newPage();
  const messages = [];
  page.on('console', (m) => messages.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => messages.push(`pageerror: ${e.message}`));
  const query = new URLSearchParams({port: String(wsPort), image: image ? '1' : '0', cols: String(cols),
                                     rows: String(rows)});
  const url = `http://127.0.0.1:${server.address().port}/terminal.html?${query}`;
  let closed = false;
  const handle = {
    page,
    console: messages,
    // {rows: [text], baseY, length, cursorX, cursorY, type}
    rows: () => page.evaluate(() => window.xt.rows()),
    // [[{chars, width, fg: {mode, value}, bg: {mode, value}, bold, inverse}]]
    cells: () => page.evaluate(() => window.xt.cells()),
    cellSize: () => page.evaluate(() => window.xt.cellSize()),
    // null, or {width, height, lit, cell: {width, height}, rgba: Buffer}
    async imagePixels() {
      const p = await page.evaluate(() => window.xt.imagePixels());
      return p && {...p, rgba: Buffer.from(p.rgba, 'base64')};
    },
    // {open, closed: null | {code, reason}, received, written, sent: [[bytes]]}
    state: () => page.evaluate(() => window.xt.state),
    // Resolves once the terminal has parsed everything it has received.
    settled: () => page.evaluate(() => window.xt.settled()),
    type: (text) => page.evaluate((t) => window.xt.type(t), text),
    screenshot: (file) => page.locator('.xterm-screen').screenshot({path: file}),
    async close() {
      if (closed) return;
      closed = true;
      await context.close().catch(() => {});
      server.close();
      fs.rmSync(userDir, {recursive: true, force: true});
    },
  };
  try {
    await page.goto(url);
    await until(() => page.evaluate(() => window.xt && (window.xt.state.open || window.xt.state.closed)), 10,
                'the WebSocket to open');
  } catch (e) {
    await handle.close();
    throw e;
  }
  return handle;
}

// A port on 127.0.0.1 that was free a moment ago.
function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const {port} = s.address();
      s.close(() => resolve(port));
    });
  });
}

function canConnect(port) {
  return new Promise((resolve) => {
    const s = net.connect(port, '127.0.0.1');
    s.on('connect', () => { s.destroy(); resolve(true); });
    s.on('error', () => resolve(false));
  });
}

// The children that tests start here, so that an exit of the test process
// stops any that its test failed to stop.
const running = new Set();
process.on('exit', () => {
  for (const child of running) {
    try { process.kill(-child.pid, 'SIGKILL'); } catch {}
  }
});

// Spawns a child in a process group of its own, so that stop() ends it and
// what it started (websockify forks a process for each connection).
function spawnGroup(command, args, options = {}) {
  const child = spawn(command, args, {detached: true, ...options});
  running.add(child);
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => {
    running.delete(child);
    resolve({code, signal});
  }));
  async function stop() {
    if (child.exitCode === null && child.signalCode === null) {
      try { process.kill(-child.pid, 'SIGTERM'); } catch {}
      const timer = setTimeout(() => { try { process.kill(-child.pid, 'SIGKILL'); } catch {} }, 2000);
      await exited;
      clearTimeout(timer);
    }
    // The group may outlive its leader.
    try { process.kill(-child.pid, 'SIGKILL'); } catch {}
  }
  return {child, exited, stop};
}

// The first line that `stream` prints, or a rejection when it ends first.
function firstLine(stream, what) {
  return new Promise((resolve, reject) => {
    let text = '';
    const onData = (d) => {
      text += d;
      const n = text.indexOf('\n');
      if (n >= 0) {
        stream.off('data', onData);
        resolve(text.slice(0, n));
      }
    };
    stream.setEncoding('utf8');
    stream.on('data', onData);
    stream.on('end', () => reject(new Error(`${what} ended before printing its port`)));
  });
}

// Debian's websockify from a WebSocket on 127.0.0.1 to 127.0.0.1:targetPort.
// Returns {port, pid, stop(), stderr()}; the port is ready to take
// connections. websockify forks a process for each connection.
export async function startWebsockify(targetPort) {
  const program = process.env.WEBSOCKIFY || '/usr/bin/websockify';
  if (!fs.existsSync(program)) throw new Error(`no websockify at ${program}: install Debian's websockify`);
  for (let attempt = 0; ; ++attempt) {
    const port = await freePort();
    const g = spawnGroup(program, [`127.0.0.1:${port}`, `127.0.0.1:${targetPort}`],
                         {stdio: ['ignore', 'ignore', 'pipe']});
    let err = '';
    g.child.stderr.on('data', (d) => { err += d; });
    let gone = false;
    g.exited.then(() => { gone = true; });
    try {
      await until(async () => gone || await canConnect(port), 10, 'websockify to listen');
    } catch (e) {
      await g.stop();
      throw e;
    }
    if (!gone) return {port, pid: g.child.pid, stop: g.stop, stderr: () => err};
    // Another process took the port in between: try one more.
    if (attempt >= 3) throw new Error(`websockify did not start: ${err}`);
  }
}

// A program on a PTY of cols x rows behind a TCP port (pty_bridge.py): the
// port takes one connection, and the program starts once it comes. Returns
// {port, exited, status(), stop()}: exited resolves when the bridge ends;
// status() is the program's exit status as the bridge reports it (null
// until then: a number, or -N for signal N). env: variables to set for the
// program, a null value to remove one.
export async function startTerminalHost(command, args = [], {cols = 80, rows = 24, env = {}} = {}) {
  const environment = {...process.env, ...env};
  for (const [name, value] of Object.entries(env)) if (value === null) delete environment[name];
  const g = spawnGroup(python, [path.join(here, 'pty_bridge.py'), '--cols', String(cols), '--rows', String(rows),
                                '--', command, ...args],
                       {stdio: ['ignore', 'pipe', 'pipe'], env: environment});
  return withPort(g, 'pty_bridge.py');
}

// A door on a socket (door_on_socket.py): the TCP port takes one
// connection, and `bbsIntro --door DROP ...args` starts on it with the
// accepted socket inherited, named in a DOOR32.SYS of comm type 2 written to
// drop. Returns as startTerminalHost does; the door's exit status is that
// of the process, which the launcher becomes.
export async function startDoor(bbsIntro, drop, args = []) {
  const g = spawnGroup(python, [path.join(here, 'door_on_socket.py'), drop, '--', bbsIntro, ...args],
                       {stdio: ['ignore', 'pipe', 'pipe']});
  const door = await withPort(g, 'door_on_socket.py');
  let status = null;
  g.exited.then(({code, signal}) => { status = signal ? -os.constants.signals[signal] : code; });
  return {...door, status: () => status};
}

async function withPort(g, what) {
  let err = '';
  g.child.stderr.on('data', (d) => { err += d; });
  let port;
  try {
    port = Number(await firstLine(g.child.stdout, what));
  } catch (e) {
    await g.stop();
    throw new Error(`${e.message}: ${err}`);
  }
  let status = null;
  let out = '';
  g.child.stdout.on('data', (d) => {
    out += d;
    const m = /^exit (-?\d+)$/m.exec(out);
    if (m) status = Number(m[1]);
  });
  return {port, exited: g.exited, status: () => status, stderr: () => err, stop: g.stop, pid: g.child.pid};
}
