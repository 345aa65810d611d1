// A player of the page, on what the canvas shows: the front screens, the board read cell by
// cell, a checked first turn and whole games to the name entry. Shared by the whole-turn test
// (mouse clicks) and the touch test (taps).
import assert from 'node:assert/strict';
import { log, sleep } from './harness.mjs';

export const MENU = [ // item, its hover rectangle (x, y, w, h), the picture drawn while it is lit
  [1, [276, 69, 248, 63], 'menu_jouer.png'],
  [2, [276, 202, 248, 63], 'menu_aide.png'],
  [3, [276, 335, 248, 63], 'menu_scores.png'],
  [4, [276, 468, 248, 63], 'menu_quitter.png'],
];
export const FULL_WINDOW = MENU.map(([, , name]) => name).concat(['intro_bg.png', 'aide_bg.png']);
const BANNER = [305, 213];
const NAME_PANEL = [250, 120];
export const OK = [395, 452];
// The name entry's arrows: [back, forward] centres for the three letters.
export const ARROWS = [[[323, 274], [323, 380]], [[394, 274], [394, 380]], [[469, 274], [469, 380]]];

export function count(cells) {
  return cells.filter((c) => c >= 0).length;
}

// From the intro or the menu to the table screen, then back to the menu unless `back` is false;
// the log lines of the table's load there.
export async function visitTable(game, { back = true } = {}) {
  let from = game.log.length;
  if (!game.log.some((l) => l.includes('construction classe menu'))) {
    await game.click(400, 300); // the intro
    await game.waitLog('construction classe aide', { from });
    await game.key('Space');
    await game.waitLog('construction classe menu', { from });
  }
  from = game.log.length;
  const [, [x, y, w, h]] = MENU[2];
  await game.click(x + w / 2, y + h / 2);
  await game.waitLog('hi_scores', { from }); // the table's load
  await sleep(300);
  const loaded = game.log.slice(from).filter((l) => l.includes('hi_scores') && !l.includes('construction'));
  if (back) {
    const menuFrom = game.log.length;
    await game.click(400, 300);
    await game.waitLog('construction classe menu', { from: menuFrom });
  }
  return loaded;
}

export class Player {
  // game: a Game; screen: a Screen; press(x, y, wait): a click or a tap at canvas pixels;
  // touch: the pointer is taken off the board by a tap in the corner, not by moving the mouse.
  constructor(game, screen, press, { touch = false } = {}) {
    this.game = game;
    this.screen = screen;
    this.press = press;
    this.touch = touch;
  }

  async init() {
    const g = await this.screen.ask({ do: 'geometry' });
    this.centres = g.centres;
    this.near = g.near;
  }

  // The canvas shows `name` outside the cursor, pixel for pixel, and no other full-window picture.
  async expectPicture(name, what, timeout = 3000) {
    const end = Date.now() + timeout;
    for (;;) {
      const png = await this.game.grab();
      const r = await this.screen.ask({ do: 'picture', png, names: FULL_WINDOW, pointer: this.game.pointer });
      if (r.shown === name && r.largest <= 8) {
        log(`${what}: ${name} (largest difference ${r.largest})`);
        return png;
      }
      if (Date.now() > end)
        assert.fail(`${what}: expected ${name}, the canvas shows ${r.shown} (mean difference ${r.mean.toFixed(2)}, largest ${r.largest})`);
      await sleep(100);
    }
  }

  // Reads the board until want(cells, preview) holds on `steady` reads in a row that agree; the
  // pointer must be off the board. null after `timeout` when `orNull`, else a failure.
  async settled(want, { timeout = 8000, steady = 1, orNull = false } = {}) {
    const end = Date.now() + timeout;
    let last = null;
    let same = 0;
    let previous = null;
    for (;;) {
      const png = await this.game.grab();
      const r = await this.screen.ask({ do: 'board', png });
      if (r.error) {
        last = r.error;
        same = 0;
        previous = null;
      } else {
        last = r;
        const key = JSON.stringify(r);
        same = key === previous ? same + 1 : 1;
        previous = key;
        if (same >= steady && want(r.cells, r.preview)) return r;
      }
      if (Date.now() > end) {
        if (orNull) return null;
        assert.fail(`the board never showed what was expected; last read: ${JSON.stringify(last)}`);
      }
      await sleep(60);
    }
  }

  async shows(name, pos) {
    const png = await this.game.grab();
    return (await this.screen.ask({ do: 'banner', png, name, pos })).shows;
  }

  async gameOver() {
    for (let i = 0; i < 6; i++) { // the banner is hidden on 3 frames of 15
      if (await this.shows('game_over.png', BANNER)) return true;
      await sleep(40);
    }
    return false;
  }

  namePanel() {
    return this.shows('nom.png', NAME_PANEL);
  }

  // The pointer (the game draws its cursor there) off the board and the preview.
  async away(wait = 100) {
    if (this.touch) await this.game.tap(790, 590, wait);
    else await this.game.move(790, 590, wait);
  }

  // The menu's "play" item, from the menu: the game screen, dealt.
  async startGame() {
    const from = this.game.log.length;
    await this.press(400, 100, 100);
    await this.game.waitLog('construction classe jeu', { from });
    await this.away();
    return this.settled((c) => count(c) === 4);
  }

  // The first turn, checked as in the real-window test: a move of several steps where one
  // exists; the piece arrives on its target and the four new pieces are the preview's colours.
  async checkedTurn(cells, preview) {
    const { move } = await this.screen.ask({ do: 'first_move', cells });
    assert.ok(move, 'no piece can move');
    const [piece, target] = move;
    log(`moving the piece on cell ${piece} to cell ${target}${this.near[piece].includes(target) ? '' : ' (several steps)'}`);
    const pressedAt = await this.game.now();
    await this.press(...this.centres[piece], 150);
    const movedAt = await this.game.now();
    await this.press(...this.centres[target], 100);
    await this.away();
    const after = new Map();
    cells.forEach((c, i) => { if (c >= 0 && i !== piece) after.set(i, c); });
    after.set(target, cells[piece]);
    // On the way, the piece only ever shows on cells of a shortest route through free cells.
    const fromPiece = this.distances(cells, piece);
    const toTarget = this.distances(cells, target);
    const length = fromPiece[target];
    const seen = new Set();
    const r = await this.settled((c) => {
      if (count(c) <= count(cells) + 1) { // not yet dealt
        for (let i = 0; i < c.length; i++) {
          if (cells[i] >= 0 || c[i] !== cells[piece]) continue;
          assert.ok(fromPiece[i] + toTarget[i] === length,
            `the piece shows on cell ${i}, off every shortest route from ${piece} to ${target} (${length} steps)`);
          seen.add(i);
        }
      }
      return count(c) === count(cells) + 4 && [...after].every(([i, colour]) => c[i] === colour);
    }, { timeout: 10000 });
    seen.delete(target);
    log(`route of ${length} steps; seen on the way: ${[...seen].join(', ') || 'none'}`);
    const fresh = r.cells.map((c, i) => (c >= 0 && !after.has(i) ? c : null)).filter((c) => c !== null);
    assert.deepEqual([...fresh].sort(), [...preview].sort(), `new pieces ${fresh} are not the previewed colours ${preview}`);
    log(`arrived on ${target}; new pieces ${[...fresh].sort()}; next preview ${r.preview}`);
    return { board: r, pressedAt, movedAt };
  }

  // The number of steps from `start` to every cell through the free cells of `cells`
  // (Infinity where it cannot go), the piece on `start` being the one that moves.
  distances(cells, start) {
    const d = new Array(cells.length).fill(Infinity);
    d[start] = 0;
    let todo = [start];
    while (todo.length) {
      const next = [];
      for (const cell of todo) {
        for (const n of this.near[cell]) {
          if (cells[n] < 0 && d[n] === Infinity) {
            d[n] = d[cell] + 1;
            next.push(n);
          }
        }
      }
      todo = next;
    }
    return d;
  }

  // Plays on to the end of the game: "line" moves (the longest run) until a run has vanished
  // when `needLine`, then "fill" moves (no run) so that the board fills. Returns whether a run
  // vanished.
  async playToEnd(board, { needLine }) {
    let { cells } = board;
    let lined = false;
    for (let moves = 0; moves < 300; moves++) {
      const mode = needLine && !lined ? 'line' : 'fill';
      const { move, steps } = await this.screen.ask({ do: 'choose', cells, mode });
      if (!move) break;
      const [piece, target] = move;
      const before = JSON.stringify(cells);
      const t0 = Date.now();
      await this.press(...this.centres[piece], 30);
      await this.press(...this.centres[target], 0);
      await this.away(0);
      // Three frames a cell, then the deal and the new pieces growing, or a run fading out.
      await sleep((3 * steps + 8) * 34);
      const r = await this.settled((c) => JSON.stringify(c) !== before, { timeout: 6000, steady: 2, orNull: true });
      if (!r) { // the board churns after the end, or the move was not taken
        if (await this.gameOver()) break;
        const now = await this.settled(() => true, { timeout: 2000, orNull: true });
        assert.fail(`the move from ${piece} to ${target} changed nothing on the board: before ${before}, now ${JSON.stringify(now && now.cells)}`);
      }
      if (process.env.BRIMZO_WEB_VERBOSE) log(`move ${moves + 1} (${mode}): ${piece} -> ${target}, ${count(r.cells)} pieces, ${Date.now() - t0} ms`);
      if (count(r.cells) < count(cells)) {
        if (!lined) log(`a run vanished after ${moves + 1} moves (${count(cells)} -> ${count(r.cells)} pieces)`);
        lined = true;
      }
      cells = r.cells;
      if (count(cells) === 126) break;
    }
    const end = Date.now() + 8000;
    while (!(await this.gameOver())) {
      if (Date.now() > end) assert.fail('the game never showed its end banner');
      await sleep(200);
    }
    log(`game over, ${count(cells)} pieces; a run vanished: ${lined}`);
    return lined;
  }
}
