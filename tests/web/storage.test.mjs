// The game's table in the browser, through the page: kept in IndexedDB across reloads and a
// restart of the browser, with the desktop's bytes; two tabs at the name entry both keep their
// results; a table or key changed by hand gets the desktop's mends; and where the browser cannot
// keep the table (no IndexedDB, open() refused, no quota), the game plays from memory and the page
// says so once.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { Game, crc32, launch, log, pageSuite, sleep, tablePair, withPicture } from './harness.mjs';
import { ARROWS, OK, Player, visitTable } from './play.mjs';

const env = pageSuite({ screen: true });

const DEFAULT_FILE = 'AAA 100 AAA 90 AAA 80 AAA 70 AAA 60 AAA 50 AAA 40 AAA 30 AAA 20 AAA 10 ';
const DEFAULT_KEY = '954095228 71'; // the desktop's key of that file
const CORRUPT = 'Fichier hi_scores corrompu.';
const CREATED = "Cr\u00e9ation d'un nouveau fichier de hi_scores";
const LOADING = 'Chargement des hi_scores.';
const CHANGED = 'Fichier hi_scores modifi\u00e9 par une autre partie, nouvelle lecture';

function parse(text) {
  return [...text.matchAll(/(\S+?) (-?\d+)/g)].map((m) => [m[1], Number(m[2])]);
}

// A table every finished game enters: ten rows below any score.
const LOW = Array.from({ length: 10 }, (_, i) => ['LOW', -1 - i]);

// Plays `game` from the menu to the name entry and enters a name of `steps` presses forward on
// its first letter; OK is left to the caller.
async function toNameEntry(game, player, steps) {
  const board = await player.startGame();
  await player.playToEnd(board, { needLine: false });
  await game.waitFlips(35);
  const from = game.log.length;
  await game.click(400, 300, 300);
  await game.waitLog('hi_scores', { from }); // the table's load
  await sleep(300);
  await player.away();
  const end = Date.now() + 5000;
  while (!(await player.namePanel())) {
    if (Date.now() > end) assert.fail('no name entry after the game');
    await sleep(100);
  }
  for (let i = 0; i < steps; i++) await game.click(...ARROWS[0][1], 120);
}

test('two tabs both keep their results, kept across a reload and a restart of the browser', { timeout: 600000 }, async () => {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'brimzo-profile-'));
  let context = await launch(profile);
  try {
    const [a, b] = [await Game.openIn(context, env.server.url), await Game.openIn(context, env.server.url)];
    await a.waitState('ready');
    await a.plantTable(LOW);
    const players = [];
    for (const game of [a, b]) {
      const player = new Player(game, env.screen, (x, y, wait) => game.click(x, y, wait));
      await player.init();
      players.push(player);
      await game.start();
      await game.click(400, 300);
      await game.waitLog('construction classe aide');
      await game.key('Space');
      await game.waitLog('construction classe menu');
    }
    // One after the other: each page is drawn only while it is the one in front.
    await withPicture(a, 'tab-a', () => toNameEntry(a, players[0], 1)); // BAA
    await withPicture(b, 'tab-b', () => toNameEntry(b, players[1], 2)); // CAA
    log('both tabs at the name entry');
    let from = a.log.length;
    await a.page.bringToFront();
    await a.click(...OK, 300);
    await a.waitLog('Sauvegarde des hi_scores', { from });
    from = b.log.length;
    await b.page.bringToFront();
    await b.click(...OK, 300);
    await b.waitLog('Sauvegarde des hi_scores', { from });
    assert.ok(b.log.slice(from).includes(CHANGED), `the second tab did not read the table again: ${JSON.stringify(b.log.slice(from))}`);

    const saved = await a.stored();
    const table = parse(saved['/data/scores.txt']);
    const names = table.map(([n]) => n);
    assert.ok(names.includes('BAA') && names.includes('CAA'), `both results in the table: ${saved['/data/scores.txt']}`);
    // The desktop's bytes for that table: each row as NAME POINTS, then its key.
    const text = table.map(([n, p]) => `${n} ${p}`).join('');
    assert.equal(saved['/data/scores.txt'], text);
    assert.equal(saved['/data/scores.cle'], `${crc32(Buffer.from(text, 'latin1'))} ${text.length}`);
    log(`saved by two tabs: ${text}`);
    assert.equal(await a.page.evaluate(() => window.brimzoPage.persistAsked), true,
      'the page did not ask the browser to keep its storage after a save');
    assert.deepEqual([...a.errors, ...b.errors], []);

    // A reload, then the browser closed and started again on the same profile.
    await a.page.bringToFront();
    await a.page.reload();
    a.log.length = 0;
    await a.start();
    // Any result enters a table of negative scores: the table screen opens on a name entry,
    // left as it is.
    assert.deepEqual(await visitTable(a, { back: false }), [LOADING], 'the table after a reload');
    assert.deepEqual(await a.stored(), saved);
    await context.close();
    context = await launch(profile);
    const c = await Game.openIn(context, env.server.url);
    await c.start();
    assert.deepEqual(await visitTable(c, { back: false }), [LOADING], 'the table after the browser restarted');
    assert.deepEqual(await c.stored(), saved);
    assert.deepEqual(c.errors, []);
    log('the table found again after a reload and a restart of the browser');
  } finally {
    await context.close().catch(() => {});
    fs.rmSync(profile, { recursive: true, force: true });
  }
});

// A table or key changed by hand, from the browser's developer tools: the desktop's mends.
for (const [what, change] of [
  ['table', (s) => ({ '/data/scores.txt': s['/data/scores.txt'].replace('ZED 120', 'ZED 920') })],
  ['key', (s) => ({ '/data/scores.cle': s['/data/scores.cle'].replace(/^\d/, (d) => String((Number(d) + 1) % 10)) })],
]) {
  test(`a ${what} changed in IndexedDB gives the default pair`, { timeout: 120000 }, async () => {
    const game = await Game.open(env.browser, env.server.url);
    try {
      await game.waitState('ready');
      const planted = await game.stored(tablePair([['ZED', 120], ...LOW.slice(0, 9)]));
      await game.stored(change(planted));
      await game.start();
      assert.deepEqual(await visitTable(game), [CORRUPT, CREATED], 'the load of a changed pair');
      assert.deepEqual(await game.stored(), { '/data/scores.txt': DEFAULT_FILE, '/data/scores.cle': DEFAULT_KEY });
      assert.deepEqual(game.errors, []);
    } finally {
      await game.close();
    }
  });
}

// The storage cases, each made its own way; the game plays to the table and back from memory.
const FAILING = [
  ['missing', async (context) => context.addInitScript(() => {
    Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true });
  })],
  ['blocked', async (context) => context.addInitScript(() => {
    IDBFactory.prototype.open = function () {
      throw new DOMException('The user denied permission to access the database.', 'SecurityError');
    };
  })],
  ['without quota', async (context, page, url) => {
    const session = await context.newCDPSession(page);
    // One byte: 0 would lift the override.
    await session.send('Storage.overrideQuotaForOrigin', { origin: new URL(url).origin, quotaSize: 1 });
  }],
];
for (const [what, make] of FAILING) {
  test(`storage ${what}: the game plays from memory and the page says so once`, { timeout: 120000 }, async () => {
    const game = await Game.open(env.browser, env.server.url, {}, make);
    try {
      await game.start();
      assert.deepEqual(await visitTable(game), [CREATED], 'the first visit of the table');
      assert.deepEqual(await visitTable(game), [LOADING], 'the second visit, from memory');
      const notice = await game.page.evaluate(() => {
        const canvas = document.getElementById('canvas').getBoundingClientRect();
        const shown = [...document.querySelectorAll('#notice')].filter((e) => !e.hidden && e.offsetParent !== null);
        const box = shown[0] && shown[0].getBoundingClientRect();
        return { kind: window.brimzoPage.scoreStorage, count: shown.length, text: shown[0] && shown[0].textContent,
          overlaps: !!box && box.left < canvas.right && box.right > canvas.left && box.top < canvas.bottom && box.bottom > canvas.top };
      });
      log(`storage ${what}: ${JSON.stringify(notice)}`);
      assert.equal(notice.kind, 'memory');
      assert.equal(notice.count, 1, 'the notice shown once');
      assert.equal(notice.overlaps, false, 'the notice over the canvas');
      assert.deepEqual(game.errors, []);
    } finally {
      await game.close();
    }
  });
}
