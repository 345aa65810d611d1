// A phone in landscape (Chromium's emulation: touch, a mobile viewport, a high pixel ratio): the
// canvas shrinks to fit, and a whole game is played by taps alone. Taps play a checked move; a
// tap on a name-entry arrow steps its letter exactly once, as the saved name shows.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { devices } from 'playwright-core';
import { Game, log, pageSuite, sleep, withPicture } from './harness.mjs';
import { ARROWS, OK, Player } from './play.mjs';

const PHONE = 'Pixel 7 landscape';
// A starting table whose last row any result beats, so that a game played to fill the board
// quickly still ends on the name entry.
const TABLE = [['ZOE', 90], ['LEA', 80], ['MAX', 70], ['TOM', 60], ['EVA', 50],
  ['LOU', 40], ['SAM', 30], ['NOA', 20], ['IDA', 10], ['RAY', -5]];

const env = pageSuite({ screen: true });

test(`${PHONE}: taps play a move, a whole game, and step a name's letter once`, { timeout: 300000 }, async () => {
  // The phone as it is: its touch, its mobile viewport and its pixel ratio (2.625).
  const { defaultBrowserType, ...phone } = devices[PHONE];
  const game = await Game.open(env.browser, env.server.url, phone);
  const player = new Player(game, env.screen, (x, y, wait) => game.tap(x, y, wait), { touch: true });
  await player.init();
  await withPicture(game, 'touch', async () => {
    await game.waitState('ready');
    const layout = await game.page.evaluate(() => ({
      scale: Number(getComputedStyle(document.getElementById('stage')).getPropertyValue('--scale')),
      smooth: document.getElementById('stage').classList.contains('smooth'),
      pixels: [document.getElementById('canvas').width, document.getElementById('canvas').height],
      viewport: [innerWidth, innerHeight], touch: navigator.maxTouchPoints,
    }));
    log(`${PHONE}: viewport ${layout.viewport.join(' x ')}, ${layout.touch} touch points, scale ${layout.scale.toFixed(3)}`);
    assert.ok(layout.scale < 1 && layout.smooth, 'on a phone the canvas shrinks smoothly');
    assert.deepEqual(layout.pixels, [800, 600], "the canvas's own pixels");
    await game.plantTable(TABLE);

    await game.start({ touch: true });
    let from = game.log.length;
    await game.tap(400, 300);
    await game.waitLog('construction classe aide', { from });
    await game.tap(400, 300);
    await game.waitLog('construction classe menu', { from });
    const dealt = await player.startGame();
    log('a game started by taps');
    const turn = await player.checkedTurn(dealt.cells, dealt.preview);
    log('taps played a checked move');

    await player.playToEnd(turn.board, { needLine: false });
    await game.waitFlips(35); // past the 30 frames during which a tap still acts on the board
    from = game.log.length;
    await game.tap(400, 300, 300);
    await game.waitLog('hi_scores', { from });
    const end = Date.now() + 3000;
    while (!(await player.namePanel())) {
      if (Date.now() > end) assert.fail('no name entry after the game, with a table any result beats');
      await sleep(100);
    }
    // One tap on the second letter's forward arrow: A becomes B, and only B.
    await game.tap(...ARROWS[1][1], 300);
    from = game.log.length;
    await game.tap(...OK, 300);
    await game.waitLog('Sauvegarde des hi_scores', { from });
    const saved = Buffer.from(await game.readFile('/data/scores.txt')).toString('latin1');
    const names = [...saved.matchAll(/\s*(\S+?)\s*(-?\d+)/g)].map((m) => m[1]);
    const fresh = names.filter((n) => !TABLE.some(([name]) => name === n));
    log(`saved table: ${saved}`);
    assert.deepEqual(fresh, ['ABA'], 'one tap on the second letter\'s forward arrow');
    assert.deepEqual(game.errors, [], 'errors in the page');
  });
  await game.close();
});
