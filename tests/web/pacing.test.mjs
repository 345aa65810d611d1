// The frame loop's pacing in the page: each pass sleeps out the rest of 33 ms, so over 10 s the
// flips number 290 to 303 and no two passes that flip begin less than 32 ms apart. A flip is
// found in the page by the WebGL draw that presents it (the draws of one task count as one flip)
// and timed by the start of its pass (the first reading of the clock in the task that drew it,
// the game's frame timer starting): the draw itself comes after the pass's work, whose time
// varies by a few ms in the browser (the screen's texture upload), which says nothing of the
// loop's sleep. The draws' own gaps are printed too. SDL's tick counter counts whole
// milliseconds, so a pass of 33 ticks lasts from 32 to 34 ms, and the page's reading of its start
// can be off by a fraction of a millisecond: 31.5 ms is the least gap taken.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Game, log, pageSuite, withPicture } from './harness.mjs';

const env = pageSuite();

test('over 10 s the page flips 290 to 303 times, its passes 32 ms apart', { timeout: 90000 }, async () => {
  const game = await Game.open(env.browser, env.server.url);
  await withPicture(game, 'pacing', async () => {
    await game.start();
    // Past the first passes, on the intro, where nothing but the loop runs.
    await game.page.waitForFunction(() => window.brimzoProbe.flips.length >= 30, null, { polling: 100 });
    // The loop never sleeps more than 33 ms, so a gap over 50 ms is the browser not running the
    // page in time (a busy machine), after which the next pass rightly does not sleep. A window
    // with such a stall is measured again, up to three windows; the first without one is judged.
    let judged = null;
    for (let window = 1; window <= 3; window++) {
      const from = await game.now();
      const to = from + 10000;
      await game.page.waitForFunction((t) => performance.now() > t + 100, to, { polling: 250, timeout: 30000 });
      const { flips, passes, draws } = await game.probe();
      const kept = flips.map((t, i) => i).filter((i) => flips[i] >= from && flips[i] < to);
      const inside = kept.map((i) => flips[i]);
      const starts = kept.map((i) => passes[i]);
      const drawGaps = inside.slice(1).map((t, i) => t - inside[i]);
      const gaps = starts.slice(1).map((t, i) => t - starts[i]);
      const sorted = gaps.slice().sort((a, b) => a - b);
      const stalls = gaps.filter((g) => g > 50).length;
      const median = sorted[Math.floor(sorted.length / 2)];
      log(`pacing, window ${window}: ${inside.length} flips in 10 s (${draws} draws in all); passes apart min ${sorted[0].toFixed(1)} ms, ` +
        `median ${median.toFixed(1)} ms, max ${sorted.at(-1).toFixed(1)} ms; ${stalls} stall(s) over 50 ms; ` +
        `draws apart min ${Math.min(...drawGaps).toFixed(1)} ms, max ${Math.max(...drawGaps).toFixed(1)} ms`);
      if (!judged || stalls < judged.stalls) judged = { count: inside.length, min: sorted[0], stalls };
      if (stalls === 0) break;
    }
    const busy = judged.stalls ? ` (the browser stalled ${judged.stalls} time(s) in the best window: a busy machine?)` : '';
    assert.ok(judged.count >= 290 && judged.count <= 303, `${judged.count} flips in 10 s${busy}`);
    assert.ok(judged.min >= 31.5, `two passes that flip began only ${judged.min.toFixed(2)} ms apart${busy}`);
    assert.equal(await game.state(), 'playing');
    assert.deepEqual(game.errors, [], 'errors in the page');
  });
  await game.close();
});
