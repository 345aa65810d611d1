// What the page does when the game says where it keeps the scores (Module.onScoreStorage) and
// that a save reached the browser's storage (Module.onScoresStored): called here by the test, as
// the game calls them.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Game, log, pageSuite } from './harness.mjs';

const env = pageSuite();
const TEXT = 'Les scores ne peuvent pas être conservés dans ce navigateur';

// The notices shown below the game: their boxes, and the canvas's.
function shown(game) {
  return game.page.evaluate((text) => {
    const box = (e) => {
      const r = e.getBoundingClientRect();
      return { x: r.left, y: r.top, right: r.right, bottom: r.bottom };
    };
    const notices = [...document.querySelectorAll('body *')]
      .filter((e) => e.children.length === 0 && e.textContent.includes(text) && e.getClientRects().length > 0);
    return { notices: notices.map(box), canvas: box(document.getElementById('canvas')),
      storage: window.brimzoPage.scoreStorage, viewport: [innerWidth, innerHeight] };
  }, TEXT);
}

for (const [kind, noticed] of [['indexeddb', false], ['memory', true]]) {
  test(`scores kept in ${kind}: ${noticed ? 'one notice below the game' : 'no notice'}`, { timeout: 60000 }, async () => {
    const game = await Game.open(env.browser, env.server.url);
    const warnings = [];
    game.page.on('console', (m) => m.text().includes('scores kept in memory') && warnings.push(m.text()));
    await game.waitState('ready');
    assert.deepEqual((await shown(game)).notices, [], 'a notice before the game chose its storage');
    await game.page.evaluate((k) => {
      window.Module.onScoreStorage(k, 'test');
      window.Module.onScoreStorage(k, 'test');
    }, kind);
    const s = await shown(game);
    log(`${kind}: ${s.notices.length} notice(s) ${JSON.stringify(s.notices)}, canvas ${JSON.stringify(s.canvas)}`);
    assert.equal(s.storage, kind);
    assert.equal(s.notices.length, noticed ? 1 : 0, 'notices shown');
    assert.equal(warnings.length, noticed ? 1 : 0, 'warnings in the console');
    for (const n of s.notices) {
      const apart = n.y >= s.canvas.bottom || n.bottom <= s.canvas.y || n.x >= s.canvas.right || n.right <= s.canvas.x;
      assert.ok(apart, 'the notice covers the canvas');
      assert.ok(n.x >= 0 && n.y >= 0 && n.right <= s.viewport[0] && n.bottom <= s.viewport[1], 'the notice is off the window');
    }
    assert.deepEqual(game.errors, [], 'errors in the page');
    await game.close();
  });
}

test('the first stored save asks the browser once to keep the storage', { timeout: 60000 }, async () => {
  const game = await Game.open(env.browser, env.server.url);
  await game.waitState('ready');
  const r = await game.page.evaluate(async () => {
    let asked = 0;
    const persist = navigator.storage.persist.bind(navigator.storage);
    navigator.storage.persist = () => {
      asked++;
      return persist();
    };
    const before = window.brimzoPage.persisted;
    window.Module.onScoresStored();
    window.Module.onScoresStored();
    for (let i = 0; i < 100 && window.brimzoPage.persisted === undefined; i++) await new Promise((ok) => setTimeout(ok, 20));
    window.Module.onScoresStored();
    return { asked, before, persisted: window.brimzoPage.persisted, answer: await navigator.storage.persisted() };
  });
  log(`navigator.storage.persist() called ${r.asked} time(s); the page recorded ${r.persisted}, the browser says ${r.answer}`);
  assert.equal(r.before, undefined, 'an answer before any save');
  assert.equal(r.asked, 1, 'calls of navigator.storage.persist()');
  assert.equal(r.persisted, r.answer, "the recorded answer and the browser's");
  assert.deepEqual(game.errors, [], 'errors in the page');
  await game.close();
});
