// The web benchmarks (tools/web.sh --bench): every figure measured in Debian's Chromium beside
// its floor in the same run, printed as one table like tools/bench.sh's.
//
//   BRIMZO_WEB_PAGE=DIR       the game's page (index.html at its root)
//   BRIMZO_WEB_BUILD=DIR      the web build; DIR/bench/floor and DIR/bench/session are the pages
//                             of its bench-floor/ and bench-session/ programs (make_page.py)
//   BRIMZO_SOURCE_DIR=DIR     the repository (playwright-core from DIR/tests/web/node_modules)
//   BRIMZO_BENCH_RUNS=N       runs of each first-frame figure (default 20)
//   BRIMZO_NATIVE_FRAME_BENCH=PROGRAM   the native frame_bench (build-bench/frame_bench), run
//                             for the web-against-native rows; left out when not given
//
// First frame: the game's page and the floor page (the bare window program on the same page,
// libraries, link flags and data package) in turns, each run in a new browser context when
// cold, in one warmed context per page with the browser's cache. Navigation to the start
// overlay being ready (window.brimzoPage.readyAt), and the click on it to the first WebGL draw
// after it (timestamped by an init script that wraps the draw calls).
// Frame work and memory: the session page (bench/web/session_bench.cpp), cross-origin isolated.
// Transfer: what a first visit downloads but the data, each file's size at gzip -9.
import { execFileSync } from 'node:child_process';
import { readFileSync, statSync } from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`run.mjs: ${name} is not set`);
  return value;
};
const gamePage = env('BRIMZO_WEB_PAGE');
const build = env('BRIMZO_WEB_BUILD');
const source = env('BRIMZO_SOURCE_DIR');
const runs = Number(process.env.BRIMZO_BENCH_RUNS || 20);
const nativeFrameBench = process.env.BRIMZO_NATIVE_FRAME_BENCH || '';
const require = createRequire(path.join(source, 'tests', 'web', 'package.json'));
const { chromium } = require('playwright-core');

const roots = {
  game: gamePage,
  floor: path.join(build, 'bench', 'floor'),
  session: path.join(build, 'bench', 'session'),
};

// --- The server: 127.0.0.1, cross-origin isolated; the hashed files cached for good, the page
// itself revalidated, as a static host serves them.
const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.png': 'image/png', '.data': 'application/octet-stream',
  '.txt': 'text/plain; charset=utf-8',
};
const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  const [, site, ...rest] = url.pathname.split('/');
  const root = roots[site];
  const name = rest.join('/') || 'index.html';
  const file = root && path.resolve(root, decodeURIComponent(name));
  let body;
  try {
    if (!file.startsWith(path.resolve(root) + path.sep)) throw new Error('outside');
    body = readFileSync(file);
  } catch {
    res.writeHead(404).end();
    return;
  }
  res.writeHead(200, {
    'Content-Type': types[path.extname(file)] || 'application/octet-stream',
    'Content-Length': body.length,
    'Cache-Control': name === 'index.html' ? 'no-cache' : 'public, max-age=31536000, immutable',
    'Cross-Origin-Opener-Policy': 'same-origin',
    'Cross-Origin-Embedder-Policy': 'require-corp',
    'Cross-Origin-Resource-Policy': 'same-origin',
  });
  res.end(body);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const base = `http://127.0.0.1:${server.address().port}`;

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--enable-unsafe-swiftshader', '--use-angle=swiftshader',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run', '--disable-background-timer-throttling', '--js-flags=--expose-gc'],
});
const contextOptions = { viewport: { width: 1280, height: 720 }, deviceScaleFactor: 1 };

// The click on the overlay and the first frame after it, on the page's own clock: the first
// WebGL draw after the click that leaves a picture in the canvas (a few pixels read back, not
// black), so that a draw of a cleared window does not count as the first frame.
const firstDrawScript = `(() => {
  const marks = (window.__benchMarks = { click: null, draw: null, draws: 0 });
  addEventListener('click', () => { if (marks.click === null) marks.click = performance.now(); }, true);
  const pixel = new Uint8Array(4);
  const points = [[400, 300], [200, 150], [600, 450], [200, 450], [600, 150]];
  for (const C of [window.WebGLRenderingContext, window.WebGL2RenderingContext]) {
    if (!C) continue;
    for (const m of ['drawArrays', 'drawElements']) {
      const f = C.prototype[m];
      C.prototype[m] = function (...a) {
        const t = performance.now();
        const result = f.apply(this, a);
        if (marks.click !== null && marks.draw === null) {
          ++marks.draws;
          for (const [x, y] of points) {
            this.readPixels(x, y, 1, 1, this.RGBA, this.UNSIGNED_BYTE, pixel);
            if (pixel[0] || pixel[1] || pixel[2]) {
              marks.draw = t;
              break;
            }
          }
        }
        return result;
      };
    }
  }
})();`;

const rows = [];
const notes = [];
const load = () => os.loadavg().map((l) => l.toFixed(2)).join(' ');
notes.push(`# load average (1, 5, 15 min) at the start: ${load()}`);

async function waitReady(page) {
  await page.waitForFunction(
    () => window.brimzoPage && ['ready', 'failed'].includes(window.brimzoPage.state), null,
    { timeout: 120000 });
  const state = await page.evaluate(() => window.brimzoPage);
  if (state.state !== 'ready') throw new Error(`the page failed: ${JSON.stringify(state)}`);
  return state.readyAt;
}

// One load of a page: navigation to ready, click to first draw (ms).
async function oneStart(context, site) {
  const page = await context.newPage();
  try {
    await page.goto(`${base}/${site}/`, { waitUntil: 'commit' });
    const ready = await waitReady(page);
    await page.click('#start');
    await page.waitForFunction(() => window.__benchMarks.draw !== null, null, { timeout: 60000 });
    const marks = await page.evaluate(() => window.__benchMarks);
    return { ready, frame: marks.draw - marks.click, draws: marks.draws };
  } finally {
    await page.close();
  }
}

const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

async function firstFrame() {
  const times = { cold: { game: [], floor: [] }, cached: { game: [], floor: [] } };
  const cached = {};
  for (const site of ['game', 'floor']) {
    cached[site] = await browser.newContext(contextOptions);
    await cached[site].addInitScript(firstDrawScript);
    await oneStart(cached[site], site); // fills the cache; not counted
  }
  for (let i = 0; i < runs; ++i) {
    const order = i % 2 ? ['game', 'floor'] : ['floor', 'game'];
    for (const site of order) {
      const context = await browser.newContext(contextOptions);
      await context.addInitScript(firstDrawScript);
      times.cold[site].push(await oneStart(context, site));
      await context.close();
    }
    for (const site of order) times.cached[site].push(await oneStart(cached[site], site));
  }
  for (const site of ['game', 'floor']) await cached[site].close();
  for (const mode of ['cold', 'cached'])
    for (const site of ['game', 'floor']) {
      const t = times[mode][site];
      notes.push(`# first frame ${mode} ${site}: ready ${t.map((x) => x.ready.toFixed(0)).join(' ')}; ` +
        `frame ${t.map((x) => x.frame.toFixed(0)).join(' ')} ms; draws to the first picture ` +
        `${Math.max(...t.map((x) => x.draws))} at most`);
    }
  for (const mode of ['cold', 'cached']) {
    for (const [key, label] of [['ready', 'navigation to overlay ready'], ['frame', 'click to first frame']]) {
      const g = median(times[mode].game.map((t) => t[key]));
      const f = median(times[mode].floor.map((t) => t[key]));
      const ratio = g / f;
      rows.push([`First frame ${mode}, ${label} (median of ${runs})`, `${g.toFixed(1)} ms`,
        `${f.toFixed(1)} ms`, `${ratio.toFixed(2)}x`, '<= 1.3x', ratio <= 1.3 ? 'yes' : 'NO']);
    }
  }
}

async function framesAndMemory() {
  const context = await browser.newContext(contextOptions);
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(String(e)));
  try {
    await page.goto(`${base}/session/`);
    await waitReady(page);
    const isolated = await page.evaluate(() => window.crossOriginIsolated);
    if (!isolated) throw new Error('the session page is not cross-origin isolated');
    await page.click('#start');
    const started = Date.now();
    let lines = 0;
    page.on('console', (m) => {
      if (m.text().startsWith('brimzo.log: construction') && ++lines % 3 === 0)
        console.error(`  ${lines} screens built, ${((Date.now() - started) / 1000).toFixed(0)} s`);
    });
    const cdp = await context.newCDPSession(page);
    const memory = {};
    for (const game of [1, 10]) {
      await page.waitForFunction(
        (g) => (window.Module.benchPoint && window.Module.benchPoint.game === g) ||
          window.Module.benchDone !== undefined || window.brimzoPage.state === 'failed',
        game, { timeout: 0, polling: 250 });
      const point = await page.evaluate(() => window.Module.benchPoint);
      if (!point || point.game !== game) break;
      console.error(`  memory checkpoint after game ${game}, ${((Date.now() - started) / 1000).toFixed(0)} s`);
      await page.evaluate(() => { window.gc(); window.gc(); });
      await cdp.send('HeapProfiler.collectGarbage');
      const heap = await cdp.send('Runtime.getHeapUsage');
      memory[game] = { malloc: point.malloc, js: heap.usedSize };
      await page.evaluate((g) => { window.Module.benchGo = g; }, game);
    }
    await page.waitForFunction(
      () => window.Module.benchDone !== undefined || window.brimzoPage.state === 'failed', null,
      { timeout: 0, polling: 250 });
    const done = await page.evaluate(() => window.Module.benchDone);
    const benchRows = (await page.evaluate(() => window.Module.benchRows)) || [];
    if (done !== 0) throw new Error(`the session failed: ${benchRows.join('; ')} ${problems.join('; ')}`);
    for (const line of benchRows) {
      if (line.startsWith('#')) notes.push(line);
      else rows.push(line.split('\t'));
    }
    const mb = (b) => b / (1024 * 1024);
    for (const [key, label] of [['malloc', 'malloc in use (mallinfo)'],
      ['js', 'JavaScript heap after a forced GC']]) {
      const growth = memory[10][key] - memory[1][key];
      rows.push([`Memory growth game 1 -> 10, ${label}`, `${mb(growth) >= 0 ? '+' : ''}${mb(growth).toFixed(3)} MB`,
        `${mb(memory[1][key]).toFixed(2)} MB`, '-', '< 1 MB', mb(growth) < 1 ? 'yes' : 'NO']);
    }
    return benchRows;
  } finally {
    await context.close();
  }
}

// Web against native: the web's work without the flip against the native pass (thread CPU
// time, dummy drivers), screen by screen. Reported, not a goal.
function webAgainstNative(benchRows) {
  if (!nativeFrameBench) return;
  const out = execFileSync(nativeFrameBench, {
    env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy' }, encoding: 'utf8',
    maxBuffer: 1 << 24,
  });
  const native = {};
  for (const line of out.split('\n')) {
    const m = /^Frame (.+) (median|p99|max) \(\d+ frames\)\t([\d.]+) ms/.exec(line);
    if (m) native[`${m[1]} ${m[2]}`] = Number(m[3]);
  }
  for (const line of benchRows) {
    const m = /^ {2}(.+) (median|p99|max) without the flip\t([\d.]+) ms/.exec(line);
    const key = m && `${m[1]} ${m[2]}`;
    if (!m || m[1] === 'screen change' || native[key] === undefined) continue;
    const web = Number(m[3]);
    rows.push([`Web/native ${key} (web without the flip)`, `${web.toFixed(3)} ms`,
      `${native[key].toFixed(3)} ms`, `${(web / native[key]).toFixed(2)}x`, '-', 'info']);
  }
}

// What a first visit downloads but the data: the page, its style, script, manifest and icon, the
// game's JavaScript and WebAssembly, the service worker and what it caches at its install.
function transfer() {
  const html = readFileSync(path.join(gamePage, 'index.html'), 'utf8');
  const files = JSON.parse(/window\.BRIMZO_FILES = (\{.*?\});/.exec(html)[1]);
  const names = new Set(['index.html', 'sw.js']);
  for (const m of html.matchAll(/(?:href|src)="([^"]+)"/g))
    if (!m[1].startsWith('licences/')) names.add(m[1]);
  for (const [key, name] of Object.entries(files)) if (key !== 'brimzo.data') names.add(name);
  const worker = readFileSync(path.join(gamePage, 'sw.js'), 'utf8');
  for (const name of JSON.parse(/const FILES = (\[[^\]]*\]);/.exec(worker)[1]))
    if (name !== files['brimzo.data']) names.add(name);
  let total = 0;
  for (const name of names) {
    const file = path.join(gamePage, name);
    const gz = execFileSync('gzip', ['-9', '-c', '-n', file], { maxBuffer: 1 << 26 }).length;
    total += gz;
    rows.push([`Transfer ${name} (gzip -9)`, `${gz} B`, `${statSync(file).size} B raw`, '-', '-', 'info']);
  }
  rows.push(['Transfer, first visit but the data (gzip -9)', `${total} B`, '-', '-', '<= 1000000 B',
    total <= 1000000 ? 'yes' : 'NO']);
}

let failed = false;
try {
  transfer();
  if (process.env.BRIMZO_BENCH_ONLY !== 'session') {
    console.error(`First frame (${runs} runs)... ${load()}`);
    await firstFrame();
  }
  if (process.env.BRIMZO_BENCH_ONLY !== 'first-frame') {
    console.error(`Frame work and memory... ${load()}`);
    const benchRows = await framesAndMemory();
    webAgainstNative(benchRows);
  }
} catch (e) {
  console.error(e);
  failed = true;
} finally {
  await browser.close();
  server.close();
}
notes.push(`# load average (1, 5, 15 min) at the end: ${load()}`);

const table = [['Figure', 'Measured', 'Floor / reference', 'Ratio', 'Goal', 'Met'], ...rows];
const widths = table[0].map((_, i) => Math.max(...table.map((r) => (r[i] || '').length)));
for (const r of table) console.log(r.map((c, i) => (c || '').padEnd(widths[i])).join('  ').trimEnd());
for (const n of notes) console.log(n);
if (failed) process.exit(1);
if (rows.some((r) => r[5] !== 'yes' && r[5] !== 'info')) {
  console.error('Some goals are not met.');
  process.exit(1);
}
