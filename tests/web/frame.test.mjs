// The game in an iframe of another site, as a game host shows it: it starts on a click into the
// frame and plays, and neither the page nor its service worker fails there. Where the browser
// lets a frame of another site keep data (in its own partition), the frame gets its service
// worker and keeps its table there across a reload, apart from the game's own site; where it
// blocks it (a private window, or Chromium's setting), the game plays without, its table in
// memory.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';
import { FramedGame, thirdPartyProfile } from './framed.mjs';
import { SCORE_PAIR, log, pageSuite, storedRecords, withPicture } from './harness.mjs';
import { MENU, Player, visitTable } from './play.mjs';

const env = pageSuite({ screen: true });

const CREATED = "Cr\u00e9ation d'un nouveau fichier de hi_scores";
const LOADING = 'Chargement des hi_scores.';

for (const [storage, allowed, worker] of [['allowed', true, /^registered$/], ['blocked', false, /^refused: /]]) {
  test(`in a frame of another site, third-party storage ${storage}, the game starts and plays`, { timeout: 90000 }, async () => {
    const profile = allowed ? thirdPartyProfile() : null;
    const game = await FramedGame.open(env.browser, env.server.url + 'index.html', { profile });
    const player = new Player(game, env.screen, (x, y, wait) => game.click(x, y, wait));
    try {
      await withPicture(game, 'frame', async () => {
        const [top, frame] = await game.origins();
        log(`top page ${top}, game frame ${frame}`);
        assert.notEqual(new URL(top).hostname, new URL(frame).hostname, 'the frame is of the same site');
        await game.start();
        await game.move(400, 560, 200);
        await player.expectPicture('intro_bg.png', 'the intro in the frame');
        await game.click(400, 300);
        await game.waitLog('construction classe aide');
        await player.expectPicture('aide_bg.png', 'the help in the frame');
        await game.key('Space');
        await game.waitLog('construction classe menu');
        const [, [x, y, w, h], lit] = MENU[0];
        await game.move(x + w / 2, y + h / 2, 200);
        await player.expectPicture(lit, 'the menu in the frame, its first item under the mouse');
        await game.page.waitForFunction(() => window.brimzoPage.worker !== 'registering', null, { timeout: 20000, polling: 100 });
        const registered = await game.page.evaluate(() => window.brimzoPage.worker);
        log(`the service worker in the frame: ${registered}`);
        assert.match(registered, worker);
        if (allowed) await game.waitWorker(); // installed, active, in control of the frame
        assert.equal(await game.state(), 'playing');

        // The table: kept in the frame's partition of IndexedDB when allowed, else in memory.
        assert.deepEqual(await visitTable(game), [CREATED], 'the first visit of the table');
        const kept = await game.page.evaluate(() => window.brimzoPage.scoreStorage);
        assert.equal(kept, allowed ? 'indexeddb' : 'memory');
        if (allowed) {
          await game.page.reload();
          game.log.length = 0;
          await game.start();
          assert.deepEqual(await visitTable(game), [LOADING], 'the table after a reload of the frame');
          // Whether the browser keeps the frame's storage apart from the game's own site (it
          // partitions it by the top site unless told otherwise): told, not required.
          const own = await game.context.newPage();
          await own.goto(env.server.url + 'licences/LIBRARIES.txt');
          const seen = (await storedRecords(own))[SCORE_PAIR[0]];
          await own.close();
          log(`the game's own site, outside the frame, ${seen === null ? 'has no table: the frame\'s storage is partitioned' : `sees the frame's table (${seen.length} bytes): not partitioned by this browser`}`);
          log('the frame kept its table across a reload');
        }
        assert.deepEqual(game.errors, [], 'errors in the page or its frame');
      });
    } finally {
      await game.close(); // its host's server too
      if (profile) fs.rmSync(profile, { recursive: true, force: true });
    }
  });
}
