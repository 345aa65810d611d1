// The whole turn in the page, read from the canvas's own 800 x 600 pixels at scale 1 and a
// device pixel ratio of 1, as the real-window test does natively: the start overlay, the intro,
// the help and each hovered menu item equal to our pictures outside the cursor; the deal; a move
// whose piece arrives on its target while four new pieces of the preview's colours appear, with
// its sound; a whole game to the name entry, saved, and the table showing the new row; Escape,
// then the page's end screen. No page error on the way.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Game, log, pageSuite, sleep, withPicture } from './harness.mjs';
import { ARROWS, MENU, OK, Player, count } from './play.mjs';

// A starting table whose last row a game with one run beats (a run scores at least 25).
const TABLE = [['ZOE', 311], ['LEA', 250], ['MAX', 186], ['TOM', 150], ['EVA', 125],
  ['LOU', 100], ['SAM', 75], ['NOA', 61], ['IDA', 50], ['RAY', 20]];
const NAME = 'ZED'; // Z: twice back from A (A, space, Z); E: four steps on; D: three.
const PRESSES = [[ARROWS[0][0], 2], [ARROWS[1][1], 4], [ARROWS[2][1], 3]];

const env = pageSuite({ screen: true });

function crc32(bytes) {
  let crc = ~0;
  for (const b of bytes) {
    crc ^= b;
    for (let k = 0; k < 8; k++) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return (~crc) >>> 0;
}

// The table as the game reads it: a name token, then a number, ten times.
function parseTable(text) {
  return [...text.matchAll(/\s*(\S+?)\s*(-?\d+)/g)].map((m) => [m[1], Number(m[2])]);
}

test('the whole turn, pixel for pixel, to a saved name and the end screen', { timeout: 300000 }, async () => {
  const game = await Game.open(env.browser, env.server.url);
  const player = new Player(game, env.screen, (x, y, wait) => game.click(x, y, wait));
  await player.init();
  await withPicture(game, 'turn', async () => {
    const box = await game.box();
    assert.equal(box.scale, 1, `the canvas is at scale ${box.scale} in a 1000 x 720 window`);
    await game.waitState('ready');
    await game.plantTable(TABLE);

    // The overlay's click starts the game and does not reach it: the intro stays.
    await game.start();
    const startedAt = await game.page.evaluate(() => window.brimzoPage.startedAt);
    await game.waitFlips(15);
    assert.ok(!game.log.some((l) => l.includes('construction classe aide')),
      `the start overlay's click reached the game: ${JSON.stringify(game.log)}`);
    const page = await game.page.evaluate(() => {
      const canvas = document.getElementById('canvas');
      const r = canvas.getBoundingClientRect();
      const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return { cursor: getComputedStyle(canvas).cursor, onTop: top === canvas, pixels: [canvas.width, canvas.height],
        ratio: devicePixelRatio, covers: ['start', 'ended', 'failed'].filter((id) => !document.getElementById(id).hidden) };
    });
    assert.deepEqual(page, { cursor: 'none', onTop: true, pixels: [800, 600], ratio: 1, covers: [] }, 'the canvas after the start');
    log('start overlay gone, the canvas on top with the pointer hidden; the click did not reach the game');

    await game.move(400, 560, 200);
    await player.expectPicture('intro_bg.png', 'intro');
    let from = game.log.length;
    await game.click(400, 300);
    await game.waitLog('construction classe aide', { from });
    await player.expectPicture('aide_bg.png', 'help');
    await game.move(100, 100);
    from = game.log.length;
    await game.key('Space');
    await game.waitLog('construction classe menu', { from });
    for (const [item, [x, y, w, h], name] of MENU) {
      await game.move(x + w / 2, y + h / 2, 200);
      await player.expectPicture(name, `menu item ${item} hovered`);
    }

    // The sound: nothing reached the audio graph before the click that started the game.
    const early = (await game.probe()).audio.filter(([t, peak]) => t < startedAt && peak > 0);
    assert.deepEqual(early, [], 'samples before the first click');

    const [, [x, y]] = MENU[0];
    await game.move(x + 10, y + 10);
    from = game.log.length;
    await game.click(780, 20);
    await game.waitLog('construction classe jeu', { from });
    await player.away();
    const dealt = await player.settled((c) => count(c) === 4);
    log(`dealt: ${dealt.cells.map((c, i) => (c >= 0 ? `${i}:${c}` : null)).filter(Boolean).join(' ')}; preview ${dealt.preview}`);

    const turn = await player.checkedTurn(dealt.cells, dealt.preview);
    const { audio, audioNodes } = await game.probe();
    assert.ok(audioNodes >= 1, 'no ScriptProcessorNode took samples to the audio graph');
    const quiet = audio.filter(([t]) => t > turn.pressedAt - 400 && t < turn.movedAt);
    const loud = audio.filter(([t]) => t > turn.movedAt && t < turn.movedAt + 2000);
    assert.ok(quiet.length >= 3 && quiet.every(([, peak]) => peak === 0),
      `the audio graph is not silent before the move: ${JSON.stringify(quiet)}`);
    const peak = Math.max(0, ...loud.map(([, p]) => p));
    assert.ok(peak > 0.01, `the move made no sound: ${loud.length} buffers, peak ${peak}`);
    log(`sound: ${quiet.length} silent buffers before the move, peak ${peak.toFixed(3)} after it`);

    // A whole game: a run first, so that the result beats the table's last row, then a board
    // filled to the end. A game without a run is followed by another.
    let board = turn.board;
    for (let gameNo = 1; ; gameNo++) {
      const lined = await player.playToEnd(board, { needLine: true });
      await game.waitFlips(35); // past the 30 frames during which a click still acts on the board
      from = game.log.length;
      await game.click(400, 300, 300);
      await game.waitLog('hi_scores', { from });
      if (lined) break;
      assert.ok(gameNo < 3, 'three games without a run');
      log('no run in this game: another one');
      await game.click(400, 300, 300);
      await game.waitLog('construction classe menu', { from });
      board = await player.startGame();
    }
    const loaded = game.log.slice(from);
    assert.ok(loaded.includes('Chargement des hi_scores.') && !loaded.some((l) => l.includes('corrompu')),
      `the planted table was not taken: ${JSON.stringify(loaded)}`);
    await player.away();
    const panelEnd = Date.now() + 3000;
    while (!(await player.namePanel())) {
      if (Date.now() > panelEnd) assert.fail('no name entry after a game with a run');
      await sleep(100);
    }
    log('name entry shown');
    for (const [[x, y], times] of PRESSES)
      for (let i = 0; i < times; i++) await game.click(x, y, 120);
    from = game.log.length;
    await game.click(...OK, 200);
    await game.waitLog('Sauvegarde des hi_scores', { from });
    await player.away();

    // Saved: the planted table with the new row in its place, and the key of the bytes written.
    const saved = Buffer.from(await game.readFile('/data/scores.txt'));
    const key = Buffer.from(await game.readFile('/data/scores.cle')).toString('latin1');
    const table = parseTable(saved.toString('latin1'));
    const rank = table.findIndex(([name]) => name === NAME);
    assert.ok(rank >= 0, `the saved table has no ${NAME}: ${saved.toString('latin1')}`);
    const score = table[rank][1];
    const expected = TABLE.slice();
    expected.splice(TABLE.filter(([, s]) => s >= score).length, 0, [NAME, score]);
    assert.deepEqual(table, expected.slice(0, 10), 'the saved table');
    assert.ok(score >= 25, `a game with a run scored ${score}`);
    assert.equal(key, `${crc32(saved)} ${saved.length}`, 'the check key of the saved table');
    log(`saved: ${NAME} ${score} on row ${rank + 1}; key ${key}`);

    // The table on screen: the new row blinks (hidden on one frame in five), the others stay.
    const other = rank === 0 ? 9 : 0;
    let shown = 0;
    let hidden = 0;
    let otherMissing = 0;
    for (let i = 0; i < 40 && !(shown && hidden >= 2); i++) {
      const png = await game.grab();
      const row = await env.screen.ask({ do: 'band', png, name: 'hi_scores_bg.png', box: [355, 178 + 30 * rank, 440, 14], pointer: game.pointer });
      const still = await env.screen.ask({ do: 'band', png, name: 'hi_scores_bg.png', box: [355, 178 + 30 * other, 440, 14], pointer: game.pointer });
      if (row.pixels > 50) shown++;
      else if (row.largest === 0) hidden++;
      if (still.pixels <= 50) otherMissing++;
    }
    assert.ok(shown > 0 && hidden > 0 && otherMissing === 0,
      `the table's row ${rank + 1} does not blink alone: shown ${shown}, hidden ${hidden}, row ${other + 1} missing ${otherMissing}`);
    log(`table: row ${rank + 1} blinks (shown ${shown}, hidden ${hidden} times), row ${other + 1} stays`);

    await game.key('Escape', 0);
    await game.waitState('ended', 10000);
    const end = await game.page.evaluate(() => ({ status: window.brimzoPage.status,
      ended: !document.getElementById('ended').hidden, failed: !document.getElementById('failed').hidden }));
    assert.deepEqual(end, { status: 0, ended: true, failed: false }, 'the page after Escape');
    assert.ok(game.log.at(-1).startsWith('Libération des ressources globales'), `the log ends with ${game.log.at(-1)}`);
    log(`end screen shown, status 0; log ends: ${game.log.at(-1)}`);
    assert.deepEqual(game.errors, [], 'errors in the page');
  });
  await game.close();
});
