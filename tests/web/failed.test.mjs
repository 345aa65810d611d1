// A failed start: a copy of the page whose data package holds one changed picture. The game's
// asset check refuses it, and the page shows its error screen with the log's last line.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { Game, PAGE_DIR, SOURCE, launch, log, serve, withPicture } from './harness.mjs';

const PICTURE = 'grille.png';

let copy;
let server;
let browser;
before(async () => {
  copy = fs.mkdtempSync(path.join(os.tmpdir(), 'brimzo-web-failed-'));
  fs.cpSync(PAGE_DIR, copy, { recursive: true });
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await server?.close();
  if (copy) fs.rmSync(copy, { recursive: true, force: true });
});

// Where the data package holds each file: the loader's metadata in brimzo.*.js.
function packageRanges(loader) {
  const ranges = {};
  for (const m of loader.matchAll(/\{\s*"?filename"?\s*:\s*"([^"]+)"\s*,\s*"?start"?\s*:\s*(\d+)\s*,\s*"?end"?\s*:\s*(\d+)/g))
    ranges[m[1]] = [Number(m[2]), Number(m[3])];
  return ranges;
}

// The picture's number in the game's own asset table.
function assetNumber(name) {
  const table = fs.readFileSync(path.join(SOURCE, 'src', 'integrity', 'asset_table.cpp'), 'utf8');
  const m = new RegExp(`/\\*\\s*(\\d+)\\s*\\*/\\s*\\{\\s*"\\./data/${name.replace('.', '\\.')}"`).exec(table);
  assert.ok(m, `${name} is not in src/integrity/asset_table.cpp`);
  return Number(m[1]);
}

test('a data package with one changed picture shows the error and the log\'s last line', { timeout: 90000 }, async () => {
  const html = fs.readFileSync(path.join(copy, 'index.html'), 'utf8');
  const files = JSON.parse(/window\.BRIMZO_FILES = (\{[^;]*\});/.exec(html)[1]);
  const ranges = packageRanges(fs.readFileSync(path.join(copy, files['brimzo.js']), 'utf8'));
  const range = ranges[`/data/${PICTURE}`];
  assert.ok(range, `the data package has no /data/${PICTURE}: ${Object.keys(ranges).join(', ')}`);
  const dataFile = path.join(copy, files['brimzo.data']);
  const data = fs.readFileSync(dataFile);
  assert.equal(data.length, Math.max(...Object.values(ranges).map(([, end]) => end)), 'the package size and its metadata');
  const [start, end] = range;
  const middle = Math.floor((start + end) / 2);
  for (let i = middle; i < middle + 16; i++) data[i] ^= 0xff; // pixels of the picture, same size
  fs.writeFileSync(dataFile, data);
  log(`changed 16 bytes of ${PICTURE} (bytes ${start}-${end} of the package) in a copy of the page`);

  server = await serve(copy);
  const game = await Game.open(browser, server.url);
  await withPicture(game, 'failed-start', async () => {
    await game.start({ intro: false });
    await game.waitState('failed', 20000);
    const expected = `Un fichier corrompu: ${assetNumber(PICTURE)}`;
    const shown = await game.page.evaluate(() => ({
      failed: !document.getElementById('failed').hidden,
      ended: !document.getElementById('ended').hidden,
      reason: document.getElementById('failed-reason').textContent,
      line: document.getElementById('failed-log').textContent,
      status: window.brimzoPage.status,
    }));
    log(`error screen: "${shown.reason}"; last log line: "${shown.line}"`);
    assert.equal(shown.failed && !shown.ended, true, 'the error screen is not the one shown');
    assert.equal(shown.status, 1, 'the exit status');
    assert.equal(shown.line, expected, 'the log line on the error screen');
    assert.equal(game.log.at(-1), expected, 'the last line the game logged');
    assert.ok(!game.log.some((l) => l.includes('construction classe')), `a screen was built: ${JSON.stringify(game.log)}`);
  });
  await game.close();
});
