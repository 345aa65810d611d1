// The page around the game in a large window: the canvas at the largest whole scale that fits
// (more than 1), drawn crisp (each of the game's pixels a solid square on the screen), the mouse
// following the scale, the pointer hidden and the right-click menu off over the game.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import os from 'node:os';
import { test } from 'node:test';
import { Game, log, pageSuite, withPicture } from './harness.mjs';
import { MENU, Player } from './play.mjs';

const env = pageSuite({ screen: true });

test('in a large window the canvas is at a whole scale above 1, crisp, and the mouse follows it', { timeout: 120000 }, async () => {
  const game = await Game.open(env.browser, env.server.url, { viewport: { width: 1800, height: 1400 }, deviceScaleFactor: 1 });
  const player = new Player(game, env.screen, (x, y, wait) => game.click(x, y, wait));
  await withPicture(game, 'page', async () => {
    await game.waitState('ready');
    const layout = await game.page.evaluate(() => {
      const stage = document.getElementById('stage');
      const canvas = document.getElementById('canvas');
      const r = canvas.getBoundingClientRect();
      return { scale: getComputedStyle(stage).getPropertyValue('--scale').trim(), width: r.width, height: r.height,
        left: r.left, right: innerWidth - r.right, rendering: getComputedStyle(canvas).imageRendering,
        pixels: [canvas.width, canvas.height] };
    });
    log(`1800 x 1400 window: scale ${layout.scale}, canvas ${layout.width} x ${layout.height} css px ` +
      `(margins ${layout.left} and ${layout.right}), image-rendering ${layout.rendering}, ${layout.pixels.join(' x ')} pixels`);
    const scale = Number(layout.scale);
    assert.ok(Number.isInteger(scale) && scale > 1, `scale ${layout.scale}`);
    assert.equal(scale, 2, 'the largest whole scale that fits 1800 x 1400 with the bar below');
    assert.deepEqual([layout.width, layout.height], [800 * scale, 600 * scale], 'the canvas size on the page');
    assert.ok(Math.abs(layout.left - layout.right) <= 1, 'the canvas is not centred');
    assert.equal(layout.rendering, 'pixelated');
    assert.deepEqual(layout.pixels, [800, 600], "the canvas's own pixels");

    await game.start();
    const menuAt = game.log.length;
    await game.move(400, 560, 200);
    const intro = await player.expectPicture('intro_bg.png', 'intro at scale 2');
    const box = await game.box();
    const shot = path.join(os.tmpdir(), `brimzo-web-page-${process.pid}.png`);
    fs.writeFileSync(shot, await game.page.screenshot({ clip: { x: box.x, y: box.y, width: box.width, height: box.height } }));
    const crisp = await env.screen.ask({ do: 'crisp', png: intro, screenshot: shot, scale });
    fs.rmSync(shot, { force: true });
    log(`screenshot against the canvas scaled by ${scale}: largest difference ${crisp.largest}, ` +
      `${crisp.varying} of ${crisp.sampled} sampled squares not uniform`);
    assert.ok(crisp.ok, crisp.why);
    assert.ok(crisp.varying === 0 && crisp.largest <= 2, 'the canvas is not drawn crisp');

    // The mouse at scale 2: its place in the game is the page's divided by the scale.
    await game.click(400, 300);
    await game.waitLog('construction classe aide', { from: menuAt });
    await game.move(100, 100);
    await game.key('Space');
    await game.waitLog('construction classe menu', { from: menuAt });
    const [item, [x, y, w, h], name] = MENU[2];
    await game.move(x + w - 4, y + h - 4, 200);
    await player.expectPicture(name, `menu item ${item} under the mouse near its corner, at scale 2`);

    const over = await game.page.evaluate(() => {
      const canvas = document.getElementById('canvas');
      const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2 });
      canvas.dispatchEvent(menu);
      return { cursor: getComputedStyle(canvas).cursor, menuPrevented: menu.defaultPrevented,
        touchAction: getComputedStyle(canvas).touchAction };
    });
    assert.deepEqual(over, { cursor: 'none', menuPrevented: true, touchAction: 'none' }, 'over the canvas');
    log('pointer hidden, right-click menu and touch gestures off over the canvas');
    assert.deepEqual(game.errors, [], 'errors in the page');
  });
  await game.close();
});

// A high-density screen (a device pixel ratio of 2, as on many laptops): the game's pixels must
// stay whole there too, each one a solid square, not smoothed by a scaling of the drawing buffer.
test('at a device pixel ratio of 2 the game\'s pixels stay whole', { timeout: 60000 }, async () => {
  const game = await Game.open(env.browser, env.server.url, { viewport: { width: 1000, height: 720 }, deviceScaleFactor: 2 });
  await withPicture(game, 'page-dpr2', async () => {
    await game.start();
    await game.move(790, 590, 300);
    const r = await env.screen.ask({ do: 'whole', png: await game.grab(), name: 'intro_bg.png', pointer: game.pointer });
    log(`device pixel ratio 2: drawing buffer ${r.size.join(' x ')}` +
      (r.k > 1 ? `, ${r.varying} of 53400 sampled ${r.k} x ${r.k} squares not uniform` : '') +
      (r.k ? `, largest difference to the intro ${r.largest}` : ''));
    assert.ok(r.k, `the drawing buffer ${r.size.join(' x ')} is no whole multiple of 800 x 600`);
    assert.ok(r.varying === 0 && r.largest === 0,
      `the intro is smoothed at a device pixel ratio of 2: drawing buffer ${r.size.join(' x ')}, ${r.varying} squares not uniform, largest difference ${r.largest}`);
    // On the screen, each of the game's pixels is a solid square of 2 x 2 device pixels.
    const png = await game.grab();
    const box = await game.box();
    const shot = path.join(os.tmpdir(), `brimzo-web-page-dpr2-${process.pid}.png`);
    fs.writeFileSync(shot, await game.page.screenshot({ clip: { x: box.x, y: box.y, width: box.width, height: box.height } }));
    const crisp = await env.screen.ask({ do: 'crisp', png, screenshot: shot, scale: 2 });
    fs.rmSync(shot, { force: true });
    assert.ok(crisp.ok, crisp.why);
    log(`on the screen: largest difference ${crisp.largest}, ${crisp.varying} of ${crisp.sampled} sampled 2 x 2 squares not uniform`);
    assert.ok(crisp.varying === 0 && crisp.largest <= 2, 'the canvas is not shown crisp at a device pixel ratio of 2');
    assert.deepEqual(game.errors, [], 'errors in the page');
  });
  await game.close();
});
