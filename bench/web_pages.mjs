// The browser pages' first picture and weight: how long after the page is
// opened its canvas first shows a frame (the intro's or the designer's), in
// a fresh Chromium profile each time so that nothing is cached, and how many
// bytes each page's files are. Prints the median and the slowest of RUNS
// openings (15 unless set) of each page.
//
// Environment: BBS_SITE_DIR (the built site), BBS_NODE_DIR (playwright-core),
// CHROMIUM (default /usr/bin/chromium), RUNS.
import fs from 'node:fs';
import path from 'node:path';
import {launch, serve, siteDir} from '../platform/web/tests/browser.mjs';

const runs = Number(process.env.RUNS || 15);
const pages = [
  ['index.html', ['index.html', 'intro.js', 'intro.wasm']],
  ['designer.html', ['designer.html', 'designer.js', 'designer.wasm', 'BBSINTRO.COM']],
];

// Milliseconds from the start of navigation to the first frame on the
// screen: a MutationObserver installed before the page's own script notes
// when data-frame is first set, and the time is taken at the browser frame
// that follows, whose rendering paints it.
async function firstPicture(base, name) {
  const browser = await launch();
  try {
    const page = await browser.context.newPage();
    await page.addInitScript(() => {
      new MutationObserver((changes, observer) => {
        const c = document.getElementById('screen');
        if (c && c.dataset.frame) {
          requestAnimationFrame(() => { window.firstPicture = performance.now(); });
          observer.disconnect();
        }
      }).observe(document, {subtree: true, attributes: true, attributeFilter: ['data-frame']});
    });
    await page.goto(base + name);
    await page.waitForFunction(() => window.firstPicture !== undefined, null, {timeout: 20000});
    return await page.evaluate(() => window.firstPicture);
  } finally {
    await browser.close();
  }
}

const server = await serve(siteDir);
const base = `http://127.0.0.1:${server.address().port}/`;
const weights = {};
for (const [name, files] of pages) {
  const times = [];
  for (let i = 0; i < runs; ++i) times.push(await firstPicture(base, name));
  times.sort((a, b) => a - b);
  weights[name] = files.reduce((sum, f) => sum + fs.statSync(path.join(siteDir, f)).size, 0);
  console.log(`${name}: first picture ${times[Math.floor(runs / 2)].toFixed(0)} ms (median of ${runs}), ` +
    `slowest ${times[runs - 1].toFixed(0)} ms; files ${weights[name]} bytes (${files.join(', ')})`);
}
console.log(`designer.html's files weigh ${(weights['designer.html'] / weights['index.html']).toFixed(2)} times the page's`);
await new Promise((resolve) => server.close(resolve));
