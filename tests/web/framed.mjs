// The game as a game host shows it: in an iframe of another site. The top page is served from
// http://localhost:PORT/, the game from http://127.0.0.1:PORT2/ (another host name, so another
// site: the frame gets its own storage partition, as on a host).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Game, instrument, launch, serve } from './harness.mjs';

// A Game whose page is the frame: what it reads and runs goes to the frame, the mouse and the
// keyboard to the top page, at the frame's place on it.
export class FramedGame extends Game {
  // browser: from launch(), whose contexts are private windows, where Chromium blocks the
  // third-party cookies and with them a frame's storage and service worker; or with `profile`
  // (a folder from thirdPartyProfile()), a browser of that profile. gameUrl: the game's
  // index.html on 127.0.0.1. The top page's server and folder, and the profile's browser, are
  // closed with the game.
  static async open(browser, gameUrl, { profile = null } = {}) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brimzo-web-host-'));
    fs.writeFileSync(path.join(dir, 'index.html'), `<!DOCTYPE html>
<html lang="fr"><head><meta charset="utf-8"><title>Un site de jeux</title><link rel="icon" href="data:,">
<style>body { margin: 0; background: #fff; } h1 { margin: 8px; font: 16px sans-serif; }
iframe { display: block; border: 0; width: 1000px; height: 680px; }</style></head>
<body><h1>Un site de jeux</h1>
<iframe src="${gameUrl}" allow="autoplay; fullscreen" title="Brimzo"></iframe></body></html>
`);
    const server = await serve(dir);
    const viewport = { viewport: { width: 1040, height: 760 }, deviceScaleFactor: 1 };
    const context = profile ? await launch(profile, viewport) : await browser.newContext(viewport);
    await context.addInitScript(instrument); // in every frame
    const top = context.pages()[0] || (await context.newPage());
    const game = new FramedGame(context, top, server, dir);
    await top.goto(`http://localhost:${server.port}/`);
    game.frame = top.frames().find((f) => f.url().startsWith(gameUrl));
    if (!game.frame) throw new Error(`no frame of ${gameUrl} in ${top.frames().map((f) => f.url())}`);
    game.page = game.view();
    return game;
  }

  constructor(context, top, server, dir) {
    super(context, top);
    this.top = top;
    this.hostServer = server;
    this.hostDir = dir;
  }

  // The frame, with the top page's input and screenshots.
  view() {
    const frame = this.frame;
    const top = this.top;
    return {
      evaluate: (...a) => frame.evaluate(...a),
      waitForFunction: (...a) => frame.waitForFunction(...a),
      reload: async () => {
        await top.reload();
        this.frame = top.frames().find((f) => f !== top.mainFrame());
        this.page = this.view();
      },
      mouse: top.mouse, keyboard: top.keyboard, touchscreen: top.touchscreen,
      screenshot: (o) => top.screenshot(o), on: (...a) => top.on(...a),
    };
  }

  // The canvas's box on the top page.
  async box() {
    const inner = await super.box();
    const at = await (await this.frame.frameElement()).boundingBox();
    return Object.assign(inner, { x: inner.x + at.x, y: inner.y + at.y });
  }

  // Where the top page and the frame are.
  origins() {
    return Promise.all([this.top.evaluate(() => location.origin), this.frame.evaluate(() => location.origin)]);
  }

  async close() {
    await super.close();
    await this.hostServer.close();
    fs.rmSync(this.hostDir, { recursive: true, force: true });
  }
}

// A new browser profile (a folder to remove after) that lets a frame of another site keep its
// data, in its own partition: Chromium's setting "allow third-party cookies", the default of
// many browsers, which this Chromium does not take by default.
export function thirdPartyProfile() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brimzo-web-profile-'));
  fs.mkdirSync(path.join(dir, 'Default'));
  fs.writeFileSync(path.join(dir, 'Default', 'Preferences'),
    JSON.stringify({ profile: { cookie_controls_mode: 0, block_third_party_cookies: false } }));
  return dir;
}
