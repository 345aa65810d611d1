// The table kept in IndexedDB, through the score file's own load and record_result running in
// pages (score_store_probe.cpp, store.html): a save cut short at each step by a closed tab or a
// crashed renderer, the lock held by another page, and many pages recording at once, two of them
// sharing one event loop. The records are read beside the game through IndexedDB itself.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { BUILD_DIR, crc32, launch, log, serve, sleep, storedRecords, tablePair } from './harness.mjs';

const UNIT = path.join(BUILD_DIR, 'web-unit');
const LOADING = 'Chargement des hi_scores.';
const RESUMED = "Reprise d'une sauvegarde interrompue des hi_scores";
const LOCK_SAVE = 'Verrou des hi_scores non obtenu, r\u00e9sultat non sauvegard\u00e9';
const FILES = ['/data/scores.txt', '/data/scores.cle', '/data/scores.txt.new', '/data/scores.cle.new'];

let server;
let browser;
before(async () => {
  assert.ok(fs.existsSync(path.join(UNIT, 'score_store_probe.js')), `no probe in ${UNIT}: build the web tests`);
  server = await serve(UNIT);
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// "NAME POINTS,..." as [[name, points], ...].
function rows(text) {
  return text.split(',').map((row) => {
    const [name, points] = row.split(' ');
    return [name, Number(points)];
  });
}

// The game's four records in the page's origin.
function records(page) {
  return storedRecords(page, {}, FILES);
}

// Writes a table and its matching key, as a save of the game would leave them.
function plant(page, table) {
  return storedRecords(page, tablePair(table));
}

// Checks that the stored pair agrees with itself and holds no file left over.
function assertConsistent(stored, what) {
  assert.equal(stored['/data/scores.txt.new'], null, `${what}: a score file left being written`);
  assert.equal(stored['/data/scores.cle.new'], null, `${what}: a key left being written`);
  const text = stored['/data/scores.txt'];
  assert.ok(text !== null, `${what}: no score file`);
  assert.equal(stored['/data/scores.cle'], `${crc32(Buffer.from(text, 'latin1'))} ${text.length}`, `${what}: the key`);
}

class Probe {
  static async open(context) {
    const page = await context.newPage();
    const probe = new Probe(page);
    await page.goto(server.url + 'store.html');
    await probe.ready();
    return probe;
  }

  constructor(page) {
    this.page = page;
    this.errors = [];
    page.on('pageerror', (e) => this.errors.push(e.message));
  }

  async ready() {
    await this.page.waitForFunction(() => window.probeStorage !== null, null, { timeout: 20000 });
    assert.equal(await this.page.evaluate(() => window.probeStorage), 'indexeddb', 'the scores are not in IndexedDB');
  }

  send(command) {
    return this.page.evaluate((c) => window.probe(c), command);
  }

  log() {
    return this.page.evaluate(() => window.probeLog.slice());
  }

  async load() {
    return rows(await this.send('load'));
  }

  async record(points, name) {
    const answer = await this.send(`record ${points} ${name}`);
    const space = answer.indexOf(' ');
    return { row: Number(answer.slice(0, space)), table: rows(answer.slice(space + 1)) };
  }
}

const OLD = [['OLD', 777], ['ONE', 555], ['AAA', 100], ['AAA', 90], ['AAA', 80], ['AAA', 70],
  ['AAA', 60], ['AAA', 50], ['AAA', 40], ['AAA', 30]];
const NEW = [['NEW', 999], ...OLD.slice(0, 9)];

// A save stopped after each step of the save, the tab then closed or its renderer crashed: the
// next page loads the old table until the new score file is in place, the new one from then on,
// with the log lines of a desktop game killed at that step, and leaves a consistent pair.
for (const [step, expected, lines] of [
  [1, OLD, [LOADING]], [2, OLD, [LOADING]], [3, NEW, [RESUMED, LOADING]], [4, NEW, [LOADING]]]) {
  for (const end of ['closed', 'crashed']) {
    test(`a save stopped after step ${step}, the tab ${end}`, { timeout: 60000 }, async () => {
      const context = await browser.newContext();
      try {
        const first = await Probe.open(context);
        await plant(first.page, OLD);
        assert.deepEqual(await first.load(), OLD);
        await first.send(`stop ${step}`);
        first.page.evaluate(() => { window.probe('record 999 NEW'); }).catch(() => {});
        await first.page.waitForFunction((s) => window.probeStopped === s, step, { timeout: 10000 });
        if (end === 'closed') {
          await first.page.close();
        } else {
          const session = await context.newCDPSession(first.page);
          const crashed = new Promise((resolve) => first.page.once('crash', resolve));
          session.send('Page.crash').catch(() => {});
          await crashed;
        }
        const next = await Probe.open(context);
        assert.deepEqual(await next.load(), expected, 'the table loaded after the stop');
        assert.deepEqual(await next.log(), lines, 'the log of that load');
        assertConsistent(await records(next.page), 'after the load');
        assert.deepEqual(await next.load(), expected, 'the table loaded again');
        assert.deepEqual((await next.log()).slice(lines.length), [LOADING], 'the log of the second load');
        assert.deepEqual(next.errors, []);
      } finally {
        await context.close();
      }
    });
  }
}

// Another page holds the lock: the result is not saved, after the lock's wait, and the storage is
// unchanged. Released within the wait, the result is saved.
test('the lock keeps a result out while another page holds it', { timeout: 60000 }, async () => {
  const context = await browser.newContext();
  try {
    const game = await Probe.open(context);
    const holder = await Probe.open(context);
    await plant(game.page, OLD);
    await game.load();
    const before = await records(game.page);
    const hold = (ms) => holder.page.evaluate((forMs) => new Promise((held) => {
      navigator.locks.request('brimzo-scores', () => {
        held();
        return new Promise((release) => setTimeout(release, forMs));
      });
    }), ms);

    await hold(6000);
    let start = Date.now();
    const kept = await game.record(500, 'LCK');
    const waited = Date.now() - start;
    assert.equal(kept.row, 2, 'the result goes into the table in memory');
    assert.ok(waited >= 2900 && waited < 5500, `gave up after ${waited} ms`);
    assert.equal((await game.log()).at(-1), LOCK_SAVE);
    assert.deepEqual(await records(game.page), before, 'the storage after a result not saved');
    log(`lock held elsewhere: gave up after ${waited} ms, storage unchanged`);
    await sleep(3500); // the first hold is over

    await hold(1000);
    start = Date.now();
    const saved = await game.record(600, 'REL');
    const took = Date.now() - start;
    assert.ok(took >= 900, `saved after ${took} ms, while the lock was still held`);
    assert.equal((await game.log()).at(-1), 'Sauvegarde des hi_scores', 'the second result was not saved');
    const stored = await records(game.page);
    assertConsistent(stored, 'after the save');
    // The table in memory still holds the result the lock kept out: saved with this one.
    assert.ok(stored['/data/scores.txt'].startsWith('OLD 777REL 600ONE 555LCK 500'), stored['/data/scores.txt']);
    assert.equal(saved.row, 1);
    log(`lock released after 1 s: saved after ${took} ms`);
    assert.deepEqual([...game.errors, ...holder.errors], []);
  } finally {
    await context.close();
  }
});

// A page without the Web Locks API (one served over plain HTTP): the save goes on without a
// lock, said once in the log, as on a desktop file system without locks.
test('without the lock API the result is saved, the missing lock logged once', { timeout: 60000 }, async () => {
  const context = await browser.newContext();
  try {
    await context.addInitScript(() => {
      Object.defineProperty(Navigator.prototype, 'locks', { get: () => undefined, configurable: true });
    });
    const game = await Probe.open(context);
    await plant(game.page, OLD);
    await game.load();
    const { row } = await game.record(600, 'NOL');
    assert.equal(row, 1);
    await game.record(500, 'TWO');
    const stored = await records(game.page);
    assertConsistent(stored, 'after the saves');
    assert.ok(stored['/data/scores.txt'].startsWith('OLD 777NOL 600ONE 555TWO 500'), stored['/data/scores.txt']);
    const lines = await game.log();
    assert.equal(lines.filter((l) => l === 'Verrouillage des hi_scores impossible, poursuite sans verrou').length, 1,
      JSON.stringify(lines));
    assert.deepEqual(game.errors, []);
  } finally {
    await context.close();
  }
});

// Pages recording results at once, rounds of eight results that all fit the table: every result
// of a round is in the table after it. Two of the pages share one event loop (one opened by the
// other): a page waiting for the lock must let the other run.
test('pages recording at once lose no result and none hangs', { timeout: 300000 }, async () => {
  const ROUNDS = Number(process.env.BRIMZO_WEB_STRESS_ROUNDS || 25);
  const context = await browser.newContext();
  try {
    const pages = [await Probe.open(context), await Probe.open(context), await Probe.open(context)];
    const [popup] = await Promise.all([context.waitForEvent('page'),
      pages[0].page.evaluate((url) => { window.open(url); }, server.url + 'store.html')]);
    const shared = new Probe(popup);
    await shared.ready();
    assert.ok(await popup.evaluate(() => window.opener !== null), 'the fourth page was not opened by the first');
    pages.push(shared);
    const zero = Array.from({ length: 10 }, () => ['ZRO', 0]);
    let results = 0;
    const start = Date.now();
    for (let round = 1; round <= ROUNDS; round++) {
      await plant(pages[0].page, zero);
      await Promise.all(pages.map((p) => p.load()));
      const wanted = [];
      let timer;
      const done = await Promise.race([
        Promise.all(pages.map(async (p, i) => {
          for (let k = 0; k < 2; k++) {
            const points = round * 100 + i * 10 + k + 1;
            const name = `P${i}${k}`;
            wanted.push([name, points]);
            const { row } = await p.record(points, name);
            assert.ok(row >= 0 && row < 10, `${name} ${points} left out of the table (row ${row})`);
          }
        })).then(() => true),
        new Promise((resolve) => { timer = setTimeout(() => resolve(false), 60000); })]);
      clearTimeout(timer);
      assert.ok(done, `round ${round}: a page hung`);
      const stored = await records(pages[1].page);
      assertConsistent(stored, `round ${round}`);
      const table = [...stored['/data/scores.txt'].matchAll(/(\S+?) (\d+)/g)].map((m) => [m[1], Number(m[2])]);
      const expected = wanted.concat([['ZRO', 0], ['ZRO', 0]]).sort((a, b) => b[1] - a[1]);
      assert.deepEqual(table, expected, `round ${round}: the table after eight results`);
      results += wanted.length;
    }
    const logs = (await Promise.all(pages.map((p) => p.log()))).flat();
    assert.ok(!logs.includes(LOCK_SAVE), 'a result was given up for the lock');
    const changed = logs.filter((l) => l.startsWith('Fichier hi_scores modifi')).length;
    log(`${results} results from ${pages.length} pages in ${ROUNDS} rounds, ${Date.now() - start} ms; ` +
      `${changed} re-reads of a table another page had saved`);
    assert.ok(changed > 0, 'no page ever found the table changed by another');
    assert.deepEqual(pages.flatMap((p) => p.errors), []);
  } finally {
    await context.close();
  }
});
