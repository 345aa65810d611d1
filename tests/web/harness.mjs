// What the web tests share: a static server for the built page on 127.0.0.1, Debian's Chromium
// driven by playwright-core, the init script that lets a test read the canvas's own pixels and
// hear what reaches the audio graph, and a game page with the moves a player makes.
//
// Environment: BRIMZO_WEB_PAGE (the built page), BRIMZO_WEB_BUILD (build-web, where a failing
// test leaves a picture of the canvas), BRIMZO_SOURCE_DIR (the repository: data/ and the Python
// readers of the screen).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const SOURCE = path.resolve(process.env.BRIMZO_SOURCE_DIR || path.join(here, '..', '..'));
export const PAGE_DIR = path.resolve(process.env.BRIMZO_WEB_PAGE || path.join(SOURCE, 'build-web', 'page'));
export const BUILD_DIR = path.resolve(process.env.BRIMZO_WEB_BUILD || path.dirname(PAGE_DIR));

export function log(...words) {
  console.log('[web]', ...words);
}

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// ---------------------------------------------------------------------------------------------
// The page's files, served as a static host would serve them, each response marked not to be
// kept by the browser's HTTP cache (so that what a page gets without the server came from its
// service worker). close() also drops the open connections: the server is then gone, as a
// host that cannot be reached.

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.css': 'text/css', '.wasm': 'application/wasm', '.data': 'application/octet-stream',
  '.png': 'image/png', '.txt': 'text/plain; charset=utf-8', '.ico': 'image/x-icon',
  '.json': 'application/json', '.webmanifest': 'application/manifest+json',
};

export async function serve(root) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    let rel = decodeURIComponent(url.pathname);
    if (rel.endsWith('/')) rel += 'index.html';
    const file = path.join(root, path.normalize(rel));
    if (!file.startsWith(root + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    fs.readFile(file, (err, body) => {
      if (err) {
        res.writeHead(404).end();
        return;
      }
      const type = TYPES[path.extname(file)] || 'application/octet-stream';
      res.writeHead(200, { 'Content-Type': type, 'Content-Length': body.length, 'Cache-Control': 'no-store' });
      res.end(body);
    });
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const port = server.address().port;
  const url = `http://127.0.0.1:${port}/`;
  return {
    url, port, close: () => new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    }),
  };
}

// ---------------------------------------------------------------------------------------------
// Chromium.

const FLAGS = ['--no-sandbox', '--enable-unsafe-swiftshader', '--use-angle=swiftshader',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--no-first-run', '--disable-background-timer-throttling'];

// Chromium, whose new contexts are private windows; or with `profile` (a folder), a browser on
// that profile, as a player's usual window, returned as its one context, made with
// contextOptions (viewport ...).
export async function launch(profile, contextOptions = { viewport: { width: 1000, height: 720 }, deviceScaleFactor: 1 }) {
  for (let attempt = 1; ; attempt++) {
    try {
      const options = { executablePath: '/usr/bin/chromium', headless: true, args: FLAGS, timeout: 60000 };
      if (profile) return await chromium.launchPersistentContext(profile, Object.assign(options, contextOptions));
      return await chromium.launch(options);
    } catch (e) {
      if (attempt >= 2) throw e;
      log('Chromium did not start, once more:', String(e.message || e).split('\n')[0]);
      await sleep(1000);
    }
  }
}

// Runs in the page before its own scripts:
// - every WebGL context keeps its drawing buffer, so that the canvas's own 800 x 600 pixels can be
//   read between two frames;
// - each WebGL draw is timestamped, the draws of one task counting as one flip;
// - each buffer of samples that a ScriptProcessorNode hands to the audio graph is measured.
export function instrument() {
  const probe = (window.brimzoProbe = { flips: [], draws: 0, audio: [], audioNodes: 0 });
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, attributes) {
    if (/webgl/.test(String(type)))
      attributes = Object.assign({}, attributes || {}, { preserveDrawingBuffer: true });
    return getContext.call(this, type, attributes);
  };
  // The game's loop runs in timer tasks (each sleep ends in one): the task that draws a flip is
  // that pass. Kept beside the draw's own time, which also carries
  // the pass's work before it (a texture upload whose time varies by a few ms in the browser).
  // The pass's own clock: the first reading of the time in that task is the game's frame timer
  // starting (SDL_GetTicks reads performance.now()).
  probe.passes = [];
  let taskStart = 0;
  let firstReading = null;
  const nowReal = performance.now.bind(performance);
  performance.now = function () {
    const t = nowReal();
    if (firstReading === null) firstReading = t;
    return t;
  };
  const setTimeoutReal = window.setTimeout;
  window.setTimeout = function (handler, ...rest) {
    if (typeof handler !== 'function') return setTimeoutReal.call(this, handler, ...rest);
    return setTimeoutReal.call(this, function (...args) {
      taskStart = nowReal();
      firstReading = null;
      return handler.apply(this, args);
    }, ...rest);
  };
  let inTask = false;
  function drawn() {
    probe.draws++;
    if (inTask) return;
    inTask = true;
    const now = nowReal();
    probe.flips.push(now);
    probe.passes.push(firstReading ?? (taskStart || now));
    queueMicrotask(() => { inTask = false; });
  }
  for (const proto of [window.WebGLRenderingContext, window.WebGL2RenderingContext]) {
    if (!proto) continue;
    for (const name of ['drawArrays', 'drawElements']) {
      const real = proto.prototype[name];
      proto.prototype[name] = function (...args) {
        drawn();
        return real.apply(this, args);
      };
    }
  }
  // The wasm instance that the page makes, for the tests that call the libraries in it.
  for (const name of ['instantiate', 'instantiateStreaming']) {
    const real = WebAssembly[name];
    if (!real) continue;
    WebAssembly[name] = function (...args) {
      return real.apply(this, args).then((result) => {
        probe.instance = result instanceof WebAssembly.Instance ? result : result.instance;
        return result;
      });
    };
  }
  const Node = window.ScriptProcessorNode;
  if (Node) {
    const handler = Object.getOwnPropertyDescriptor(Node.prototype, 'onaudioprocess');
    Object.defineProperty(Node.prototype, 'onaudioprocess', {
      configurable: true,
      get() { return this.__brimzoHandler || null; },
      set(fn) {
        this.__brimzoHandler = fn;
        if (!this.__brimzoCounted) {
          this.__brimzoCounted = true;
          probe.audioNodes++;
        }
        handler.set.call(this, fn && function (event) {
          const result = fn.call(this, event);
          const out = event.outputBuffer;
          let peak = 0;
          for (let c = 0; c < out.numberOfChannels; c++) {
            const data = out.getChannelData(c);
            for (let i = 0; i < data.length; i++) {
              const v = Math.abs(data[i]);
              if (v > peak) peak = v;
            }
          }
          probe.audio.push([performance.now(), peak, out.length]);
          return result;
        });
      },
    });
  }
}

// ---------------------------------------------------------------------------------------------
// The readers of the screen: tests/web/screen.py, one process for the whole test file.

export class Screen {
  constructor() {
    this.proc = spawn('/usr/bin/python3', [path.join(here, 'screen.py'), SOURCE], { stdio: ['pipe', 'pipe', 'inherit'] });
    this.lines = readline.createInterface({ input: this.proc.stdout });
    this.waiting = [];
    this.lines.on('line', (line) => {
      const w = this.waiting.shift();
      if (w) w(JSON.parse(line));
    });
    this.proc.on('exit', (code) => {
      for (const w of this.waiting.splice(0)) w({ crash: `screen.py ended with status ${code}` });
    });
  }

  ask(request) {
    return new Promise((resolve, reject) => {
      this.waiting.push((answer) => (answer.crash ? reject(new Error('screen.py: ' + answer.crash)) : resolve(answer)));
      this.proc.stdin.write(JSON.stringify(request) + '\n');
    });
  }

  close() {
    this.proc.stdin.end();
  }
}

// ---------------------------------------------------------------------------------------------
// A page of the game, with what a player does and what a test reads.

let shotCount = 0;
const shotDir = fs.mkdtempSync(path.join(os.tmpdir(), 'brimzo-web-shots-'));
process.on('exit', () => fs.rmSync(shotDir, { recursive: true, force: true }));

export function crc32(bytes) {
  let crc = ~0;
  for (const b of bytes) {
    crc ^= b;
    for (let k = 0; k < 8; k++) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return (~crc) >>> 0;
}

// A table ([name, score] pairs) as the game saves it: {path: text} of the score file and its key.
export function tablePair(table) {
  const text = table.map(([n, p]) => `${n} ${p}`).join('');
  return { '/data/scores.txt': text, '/data/scores.cle': `${crc32(Buffer.from(text, 'latin1'))} ${text.length}` };
}

// The score files where the game keeps them in a page's origin, its IndexedDB, as latin1 strings
// (null when missing): `files`, after `changes` ({path: text, or null to remove}) are written in
// the same transaction. Seen through IndexedDB itself, not through the game.
export const SCORE_PAIR = ['/data/scores.txt', '/data/scores.cle'];
export function storedRecords(page, changes = {}, files = SCORE_PAIR) {
  return page.evaluate(async ([set, names]) => {
    const db = await new Promise((resolve, reject) => {
      const request = indexedDB.open('brimzo-scores', 1);
      request.onupgradeneeded = () => request.result.createObjectStore('files');
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    const tx = db.transaction('files', 'readwrite', { durability: 'strict' });
    const store = tx.objectStore('files');
    for (const [name, text] of Object.entries(set)) {
      if (text === null) store.delete(name);
      else store.put(Uint8Array.from(text, (c) => c.charCodeAt(0)), name);
    }
    const out = {};
    for (const name of names) {
      const request = store.get(name);
      request.onsuccess = () => {
        out[name] = request.result === undefined ? null : String.fromCharCode(...request.result);
      };
    }
    await new Promise((resolve, reject) => {
      tx.oncomplete = resolve;
      tx.onabort = () => reject(tx.error);
    });
    db.close();
    return out;
  }, [changes, files]);
}

const instrumented = new WeakSet();

export class Game {
  // options: the browser context's (viewport, hasTouch, isMobile ...); table: [name, score] pairs
  // planted as data/scores.txt with its key before the game starts.
  // prepare(context, page, url), when given, runs before the page is loaded.
  static async open(browser, url, options = {}, prepare = null) {
    const context = await browser.newContext(Object.assign({ viewport: { width: 1000, height: 720 }, deviceScaleFactor: 1 }, options));
    await context.addInitScript(instrument);
    instrumented.add(context);
    const page = await context.newPage();
    if (prepare) await prepare(context, page, url);
    const game = new Game(context, page);
    await page.goto(url);
    return game;
  }

  // A game in a new page of the caller's context (several tabs of one browser, a persistent
  // profile); close() closes the page only.
  static async openIn(context, url) {
    if (!instrumented.has(context)) {
      await context.addInitScript(instrument);
      instrumented.add(context);
    }
    const page = await context.newPage();
    const game = new Game(context, page, false);
    await page.goto(url);
    return game;
  }

  // The game in a browser of its own on the profile folder `profile`; close() ends that browser.
  static async openProfile(profile, url) {
    const context = await launch(profile);
    await context.addInitScript(instrument);
    instrumented.add(context);
    const game = new Game(context, context.pages()[0] || (await context.newPage()));
    await game.page.goto(url);
    return game;
  }

  constructor(context, page, ownsContext = true) {
    this.context = context;
    this.ownsContext = ownsContext;
    this.page = page;
    this.log = [];
    this.errors = [];
    this.pointer = [0, 0];
    page.on('console', (msg) => {
      const text = msg.text();
      if (text.startsWith('brimzo.log: ')) this.log.push(text.slice('brimzo.log: '.length));
      else if (msg.type() === 'error') this.errors.push('console: ' + text);
    });
    page.on('pageerror', (e) => this.errors.push('page error: ' + e.message));
  }

  async close() {
    await (this.ownsContext ? this.context : this.page).close().catch(() => {});
  }

  state() {
    return this.page.evaluate(() => window.brimzoPage && window.brimzoPage.state);
  }

  async waitState(wanted, timeout = 30000) {
    await this.page.waitForFunction((w) => window.brimzoPage && window.brimzoPage.state === w, wanted, { timeout, polling: 50 })
      .catch(async () => {
        throw new Error(`the page never reached the state ${wanted}; it is ${await this.state()}, log: ${JSON.stringify(this.log.slice(-5))}`);
      });
  }

  // Waits until the page's service worker is active and controls the page (its install done:
  // every file the game needs to start is in its cache).
  async waitWorker(timeout = 30000) {
    await this.page.waitForFunction(() => {
      const c = navigator.serviceWorker && navigator.serviceWorker.controller;
      return window.brimzoPage && window.brimzoPage.worker === 'registered' && c && c.state === 'activated';
    }, null, { timeout, polling: 100 }).catch(async () => {
      throw new Error(`no service worker controls the page: ${await this.page.evaluate(() => window.brimzoPage && window.brimzoPage.worker)}`);
    });
  }

  // Every request the page makes from now on, and every response it gets. (Chromium reports a
  // large body streamed from the service worker as a failed request once read whole; the
  // response is there all the same, so a test looks for each request's response.)
  recordResponses() {
    const seen = { requests: [], responses: [] };
    this.page.on('request', (r) => seen.requests.push(r.url()));
    this.page.on('response', (r) => seen.responses.push({ url: r.url(), status: r.status(), fromWorker: r.fromServiceWorker() }));
    seen.clear = () => {
      seen.requests.length = 0;
      seen.responses.length = 0;
    };
    // The requests with no answer from the service worker.
    seen.notFromWorker = () => seen.requests.filter((url) => !seen.responses.some((r) => r.url === url && r.fromWorker))
      .concat(seen.responses.filter((r) => !r.fromWorker).map((r) => r.url));
    return seen;
  }

  // Waits until the log has a line holding `text`, counted from line `from`; its index.
  async waitLog(text, { from = 0, timeout = 10000 } = {}) {
    const end = Date.now() + timeout;
    for (;;) {
      const i = this.log.findIndex((line, n) => n >= from && line.includes(text));
      if (i >= 0) return i;
      if (Date.now() > end) throw new Error(`the log never showed "${text}": ${JSON.stringify(this.log)}`);
      await sleep(30);
    }
  }

  // The canvas on the page: its box in CSS pixels and the scale.
  async box() {
    return this.page.evaluate(() => {
      const r = document.getElementById('canvas').getBoundingClientRect();
      return { x: r.left, y: r.top, width: r.width, height: r.height, scale: r.width / 800 };
    });
  }

  async where(x, y) {
    const b = await this.box();
    return [b.x + (x + 0.5) * b.scale, b.y + (y + 0.5) * b.scale];
  }

  async move(x, y, wait = 150) {
    await this.page.mouse.move(...(await this.where(x, y)));
    this.pointer = [x, y];
    await sleep(wait);
  }

  async click(x, y, wait = 150) {
    await this.move(x, y, 20);
    await this.page.mouse.down();
    await this.page.mouse.up();
    await sleep(wait);
  }

  async tap(x, y, wait = 150) {
    await this.page.touchscreen.tap(...(await this.where(x, y)));
    this.pointer = [x, y];
    await sleep(wait);
  }

  async key(name, wait = 150) {
    await this.page.keyboard.press(name);
    await sleep(wait);
  }

  // The canvas's own 800 x 600 pixels as a PNG file; its path.
  async grab(name) {
    const url = await this.page.evaluate(() => document.getElementById('canvas').toDataURL('image/png'));
    const file = path.join(shotDir, name || `shot-${process.pid}-${shotCount++ % 8}.png`);
    fs.writeFileSync(file, Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
    return file;
  }

  // Leaves a picture of the canvas under the build dir after a failure; its path.
  async keepFailure(what) {
    try {
      const file = path.join(BUILD_DIR, `web-test-failure-${what}.png`);
      fs.copyFileSync(await this.grab(), file);
      log('the canvas at the failure:', file);
      return file;
    } catch (e) {
      log('no picture of the canvas:', e.message);
      return null;
    }
  }

  probe() {
    return this.page.evaluate(() => ({
      flips: window.brimzoProbe.flips.slice(), passes: window.brimzoProbe.passes.slice(),
      draws: window.brimzoProbe.draws,
      audio: window.brimzoProbe.audio.slice(), audioNodes: window.brimzoProbe.audioNodes,
      now: performance.now(),
    }));
  }

  // Waits until the game has flipped `n` more frames.
  async waitFlips(n) {
    const from = await this.page.evaluate(() => window.brimzoProbe.flips.length);
    await this.page.waitForFunction((until) => window.brimzoProbe.flips.length >= until, from + n, { polling: 50, timeout: 30000 });
  }

  now() {
    return this.page.evaluate(() => performance.now());
  }

  // The table and its key where the game keeps them (see storedRecords).
  stored(changes = {}) {
    return storedRecords(this.page, changes);
  }

  // Stores `table` ([name, score] pairs) as data/scores.txt with its matching key, as the game's
  // own save would, before the game starts.
  async plantTable(table) {
    await this.stored(tablePair(table));
  }

  // The bytes of one of the two stored files.
  async readFile(name) {
    const text = (await this.stored())[name];
    return text === null || text === undefined ? null : Array.from(text, (c) => c.charCodeAt(0));
  }

  // Clicks (or taps) the start overlay and waits for the intro (unless told not to).
  async start({ touch = false, intro = true } = {}) {
    await this.waitState('ready');
    const b = await this.box();
    const at = [b.x + b.width / 2, b.y + b.height / 2];
    if (touch) await this.page.touchscreen.tap(...at);
    else await this.page.mouse.click(...at);
    this.pointer = [400, 300];
    if (intro) await this.waitLog('construction classe intro');
  }
}

// Registers the hooks of a test file that plays the built page: its server and Chromium for the
// whole file, and with `screen` the screen reader. The returned object holds them once started.
export function pageSuite({ screen = false } = {}) {
  const env = {};
  before(async () => {
    env.server = await serve(PAGE_DIR);
    env.browser = await launch();
    if (screen) env.screen = new Screen();
  });
  after(async () => {
    env.screen?.close();
    await env.browser?.close();
    await env.server?.close();
  });
  return env;
}

// Runs `body(game)` and, when it throws, leaves a picture of the canvas under the build dir.
export async function withPicture(game, what, body) {
  try {
    return await body();
  } catch (e) {
    await game.keepFailure(what);
    throw e;
  }
}
