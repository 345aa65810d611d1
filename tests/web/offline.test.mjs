// The page offline and installable: after one visit the game starts with the server gone, every
// file of that start coming from the service worker; a rebuilt page replaces the old one whole
// (no file of the old build fetched, the old cache dropped, other games' caches kept); and
// Chromium finds the page installable.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { BUILD_DIR, Game, PAGE_DIR, SOURCE, Screen, launch, log, serve, sleep, withPicture } from './harness.mjs';
import { Player } from './play.mjs';

let browser;
let screen;
const servers = [];
const dirs = [];
before(async () => {
  browser = await launch();
  screen = new Screen();
});
after(async () => {
  screen?.close();
  await browser?.close();
  for (const s of servers) await s.close();
  for (const d of dirs) fs.rmSync(d, { recursive: true, force: true });
});

async function serveDir(dir) {
  const server = await serve(dir);
  servers.push(server);
  return server;
}

function tempDir(what) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `brimzo-web-${what}-`));
  dirs.push(dir);
  return dir;
}

// The build's files as sw.js lists them, and its cache's build name.
function workerFiles(dir) {
  const sw = fs.readFileSync(path.join(dir, 'sw.js'), 'utf8');
  return { build: JSON.parse(/const BUILD = ("[^"]*");/.exec(sw)[1]),
    files: JSON.parse(/const FILES = (\[[^\]]*\]);/.exec(sw)[1]) };
}

// The page's own caches, by name.
function cacheNames(game) {
  return game.page.evaluate(() => caches.keys());
}

function fileName(url) {
  return new URL(url).pathname.split('/').pop();
}

test('after one visit the game starts with the server stopped, every file from the service worker', { timeout: 120000 }, async () => {
  const server = await serveDir(PAGE_DIR);
  const game = await Game.open(browser, server.url);
  await withPicture(game, 'offline', async () => {
    await game.waitState('ready');
    await game.waitWorker();
    const caches = await cacheNames(game);
    log(`first visit: a service worker controls the page; caches ${JSON.stringify(caches)}`);
    assert.equal(caches.filter((n) => n.startsWith('brimzo-')).length, 1, 'one cache of ours');

    await server.close();
    assert.equal(await fetch(server.url).then(() => 'reached', () => 'gone'), 'gone', 'the stopped server');
    const seen = game.recordResponses();
    await game.page.reload();
    await game.start();
    await game.move(400, 560, 200);
    await new Player(game, screen, () => {}).expectPicture('intro_bg.png', 'the intro, with the server stopped');
    const fetched = seen.responses.map((r) => `${fileName(r.url) || './'}${r.fromWorker ? '' : ' (not from the worker)'}`);
    log(`the reload without the server: ${fetched.join(', ')}`);
    assert.deepEqual(seen.notFromWorker(), [], 'requests not answered by the service worker');
    const { files } = workerFiles(PAGE_DIR);
    for (const name of files.filter((f) => /\.(js|wasm|data|css)$/.test(f)))
      assert.ok(seen.responses.some((r) => fileName(r.url) === name && r.status === 200), `${name} was not fetched`);
    assert.ok(seen.responses.some((r) => new URL(r.url).pathname === '/' && r.status === 200), 'the page itself');
    assert.deepEqual(game.errors, [], 'errors in the page');
  });
  await game.close();
});

// A copy of what make_page.py reads (the page's sources, icons and licences), so that a test can
// change one file and make the page again.
function pageSources() {
  const dir = tempDir('sources');
  const repo = path.join(dir, 'repo');
  fs.cpSync(path.join(SOURCE, 'tools', 'web'), path.join(repo, 'tools', 'web'), { recursive: true });
  fs.cpSync(path.join(SOURCE, 'packaging', 'icons'), path.join(repo, 'packaging', 'icons'), { recursive: true });
  fs.mkdirSync(path.join(repo, 'data'));
  fs.copyFileSync(path.join(SOURCE, 'LICENSE'), path.join(repo, 'LICENSE'));
  fs.copyFileSync(path.join(SOURCE, 'data', 'FONT-LICENSE.txt'), path.join(repo, 'data', 'FONT-LICENSE.txt'));
  // The libraries' licences, as the built page holds them.
  fs.cpSync(path.join(PAGE_DIR, 'licences'), path.join(dir, 'prefix', 'licences'), { recursive: true });
  return { repo, prefix: path.join(dir, 'prefix'), zip: path.join(dir, 'page.zip') };
}

function makePage(src, out) {
  execFileSync('python3', [path.join(src.repo, 'tools', 'web', 'make_page.py'), BUILD_DIR, src.repo, src.prefix, out, src.zip],
    { stdio: ['ignore', 'ignore', 'inherit'] });
}

test('a rebuilt page with a changed file runs whole on the next load, and the old cache is dropped', { timeout: 150000 }, async () => {
  const src = pageSources();
  const site = tempDir('site');
  const out = path.join(site, 'jeu'); // a folder of the host, as a game host gives one
  makePage(src, out);
  const a = workerFiles(out);
  const server = await serveDir(site);
  const url = server.url + 'jeu/';
  const game = await Game.open(browser, url);
  await withPicture(game, 'update', async () => {
    await game.waitState('ready');
    await game.waitWorker();
    const background = () => game.page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    const before = await background();
    // Caches that are not this page's: another game on the host, and ours in another folder.
    const others = ['autre-jeu v1', `brimzo-0123456789abcdef ${server.url}autre/`];
    await game.page.evaluate((names) => Promise.all(names.map((n) => caches.open(n))), others);
    const cachesA = await cacheNames(game);

    // Build B: the same game with another background in page.css.
    const css = path.join(src.repo, 'tools', 'web', 'page', 'page.css');
    fs.writeFileSync(css, fs.readFileSync(css, 'utf8').replace('background: #101418;', 'background: #204060;'));
    makePage(src, out);
    const b = workerFiles(out);
    const onlyA = a.files.filter((f) => !b.files.includes(f));
    log(`build A ${a.build}, build B ${b.build}: A's own files ${onlyA.join(', ')}`);
    assert.notEqual(a.build, b.build, 'the cache name of the rebuilt page');
    assert.ok(onlyA.length > 0, 'the rebuilt page names no other file');

    const seen = game.recordResponses();
    await game.page.reload();
    await game.start();
    const after = await background();
    log(`background before ${before}, after the reload ${after}`);
    assert.equal(after, 'rgb(32, 64, 96)', "build B's page.css is not the one applied");
    const fetched = seen.requests.map(fileName).filter((n) => n);
    log(`the reload fetched ${fetched.join(', ')}`);
    assert.deepEqual(fetched.filter((n) => onlyA.includes(n)), [], "files of build A fetched by build B's page");
    assert.deepEqual(fetched.filter((n) => !b.files.includes(n)), [], 'files that are not build B\'s');

    // Once B's worker is active: B's cache alone of this folder's, and the others kept.
    const cacheB = `brimzo-${b.build} ${url}`;
    let cachesB;
    for (const end = Date.now() + 30000; ; await sleep(200)) {
      cachesB = await cacheNames(game);
      const ours = cachesB.filter((n) => n.startsWith('brimzo-') && n.endsWith(' ' + url));
      if (ours.length === 1 && ours[0] === cacheB) break;
      assert.ok(Date.now() < end, `caches after the update: ${JSON.stringify(cachesB)}, wanted ${cacheB}`);
    }
    const active = await game.page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).active.state);
    assert.equal(active, 'activated', "B's worker");
    log(`caches with build A ${JSON.stringify(cachesA)}, with build B ${JSON.stringify(cachesB)}`);
    assert.deepEqual(cachesB.slice().sort(), [...others, cacheB].sort(), 'the caches once the new worker is active');

    // Without the server, the page and its files are B's, all from the worker.
    await server.close();
    seen.clear();
    await game.page.reload();
    await game.waitState('ready');
    assert.equal(await background(), 'rgb(32, 64, 96)', 'the page offline after the update');
    assert.deepEqual(seen.notFromWorker(), [], 'requests offline not answered by the service worker');
    assert.deepEqual(seen.requests.filter((u) => !b.files.concat('').includes(fileName(u))), [], 'files offline not of build B');
    assert.deepEqual(game.errors, [], 'errors in the page');
  });
  await game.close();
});

test('Chromium finds the page installable', { timeout: 60000 }, async () => {
  const server = await serveDir(PAGE_DIR);
  // Not in a private window (a fresh context is one), where Chromium installs nothing.
  const game = await Game.openProfile(tempDir('profile'), server.url);
  await game.waitState('ready');
  await game.waitWorker();
  const cdp = await game.context.newCDPSession(game.page);
  const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
  const manifest = await cdp.send('Page.getAppManifest');
  log(`installability errors ${JSON.stringify(installabilityErrors)}; manifest ${manifest.url}`);
  assert.deepEqual(installabilityErrors, [], 'installability errors');
  assert.deepEqual(manifest.errors, [], 'manifest errors');
  const data = JSON.parse(manifest.data);
  log(`manifest: ${data.name}, ${data.display}, ${data.orientation}, icons ${data.icons.map((i) => i.sizes).join(' ')}`);
  assert.deepEqual([data.name, data.orientation, data.start_url, data.scope], ['Brimzo', 'landscape', './', './']);
  assert.deepEqual(game.errors, [], 'errors in the page');
  await game.close();
});
