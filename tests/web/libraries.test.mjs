// The page runs the real libraries compiled to WebAssembly, not Emscripten's JavaScript SDL:
// - the symbol map of the page's wasm names every imported function, and none is an SDL_, TTF_,
//   IMG_ or Mix_ function, while each library's functions are defined inside the wasm;
// - the versions of sdl12-compat, SDL 2 and SDL_ttf are read from the running wasm, by calling
//   the libraries' own version functions, and are the ones licences/LIBRARIES.txt names.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { BUILD_DIR, Game, PAGE_DIR, log, pageSuite } from './harness.mjs';
import { parseSymbolMap, parseWasm } from './wasm.mjs';

function pageFiles() {
  const html = fs.readFileSync(path.join(PAGE_DIR, 'index.html'), 'utf8');
  const m = /window\.BRIMZO_FILES = (\{[^;]*\});/.exec(html);
  assert.ok(m, 'index.html names no BRIMZO_FILES');
  return JSON.parse(m[1]);
}

function loadMap() {
  const wasm = fs.readFileSync(path.join(PAGE_DIR, pageFiles()['brimzo.wasm']));
  const built = fs.readFileSync(path.join(BUILD_DIR, 'brimzo.wasm'));
  assert.ok(wasm.equals(built), "the page's wasm is not build-web/brimzo.wasm, which the symbol map describes");
  const info = parseWasm(wasm);
  const map = parseSymbolMap(fs.readFileSync(path.join(BUILD_DIR, 'brimzo.js.symbols'), 'utf8'));
  assert.equal(map.size, info.importedFunctions + info.definedFunctions,
    `the symbol map has ${map.size} functions, the wasm ${info.importedFunctions} imported and ${info.definedFunctions} defined`);
  return { info, map };
}

// What each library must define, from the functions the game calls: an optimiser inlines many
// of them into their callers, so one of each list is enough.
const DEFINED = [
  ['sdl12-compat (SDL 1.2 interface)', /^SDL_/, ['SDL_Init', 'SDL_InitSubSystem', 'SDL_SetVideoMode', 'SDL_Flip', 'SDL_PollEvent', 'SDL_UpperBlit', 'SDL_DisplayFormat', 'SDL_Delay']],
  ['SDL 2', /^SDL2_/, ['SDL2_Init', 'SDL2_InitSubSystem', 'SDL2_CreateWindow', 'SDL2_RenderPresent', 'SDL2_GL_SwapWindow', 'SDL2_Delay', 'SDL2_PollEvent']],
  ['SDL_ttf', /^TTF_/, ['TTF_Init', 'TTF_OpenFont', 'TTF_RenderText_Blended', 'TTF_CloseFont', 'TTF_Quit']],
  ['SDL_image', /^IMG_/, ['IMG_Load', 'IMG_Load_RW', 'IMG_LoadPNG_RW']],
  ['SDL_mixer', /^Mix_/, ['Mix_OpenAudio', 'Mix_LoadWAV_RW', 'Mix_PlayChannelTimed', 'Mix_FreeChunk', 'Mix_LoadMUS', 'Mix_PlayMusic', 'Mix_HaltMusic', 'Mix_CloseAudio']],
];

test('no SDL, SDL_ttf, SDL_image or SDL_mixer function is imported from JavaScript', () => {
  const { info, map } = loadMap();
  const imported = info.imports.filter((i) => i.kind === 'function').map((i) => map.get(i.index));
  assert.ok(imported.every((name) => name), 'an imported function has no name in the map');
  const sdl = imported.filter((name) => /^(SDL|TTF_|IMG_|Mix_)/.test(name));
  log(`${imported.length} imported functions (${info.imports.length} imports), ${info.definedFunctions} defined; ` +
    `imported from JavaScript: ${imported.slice(0, 6).join(', ')} ...`);
  assert.deepEqual(sdl, [], 'library functions imported from JavaScript');
  const defined = [...map].filter(([index]) => index >= info.importedFunctions).map(([, name]) => name);
  for (const [library, prefix, calls] of DEFINED) {
    const own = defined.filter((name) => prefix.test(name));
    const found = calls.filter((name) => own.includes(name));
    log(`${library}: ${own.length} functions named ${prefix.source.slice(1)} in the wasm, among them ${found.join(', ')}`);
    assert.ok(found.length >= 1, `${library} is not in the wasm: none of ${calls.join(', ')}`);
  }
});

const env = pageSuite();

// Calls, in the running page, each library's own version function through the wasm instance the
// page made: an export of the wasm when the link exports it, else the function table's entry
// (sdl12-compat's loader takes the address of every SDL 2 function).
async function versions(game, indices) {
  return game.page.evaluate((wanted) => {
    const instance = window.brimzoProbe.instance;
    if (!instance) return { error: 'the page made no wasm instance' };
    const exports = Object.values(instance.exports);
    const memory = exports.find((e) => e instanceof WebAssembly.Memory);
    const table = exports.find((e) => e instanceof WebAssembly.Table);
    const byIndex = new Map();
    for (const e of exports) if (typeof e === 'function') byIndex.set(e.name, e);
    if (table) {
      for (let i = 0; i < table.length; i++) {
        const f = table.get(i);
        if (f && !byIndex.has(f.name)) byIndex.set(f.name, f);
      }
    }
    const fn = (name) => (wanted[name] === undefined ? null : byIndex.get(String(wanted[name])) || null);
    const stackNow = fn('emscripten_stack_get_current');
    const stackAlloc = fn('_emscripten_stack_alloc');
    const stackRestore = fn('_emscripten_stack_restore');
    const read = (p) => Array.from(new Uint8Array(memory.buffer, p, 3));
    const out = { missing: [] };
    for (const name of ['SDL_Linked_Version', 'TTF_Linked_Version', 'IMG_Linked_Version', 'Mix_Linked_Version']) {
      const f = fn(name);
      if (f) out[name] = read(f());
      else out.missing.push(name);
    }
    const getVersion = fn('SDL2_GetVersion');
    if (getVersion && stackNow && stackAlloc && stackRestore) {
      const sp = stackNow();
      const p = stackAlloc(16);
      new Uint8Array(memory.buffer, p, 3).fill(0);
      getVersion(p);
      out.SDL2_GetVersion = read(p);
      stackRestore(sp);
    } else {
      out.missing.push('SDL2_GetVersion');
    }
    return out;
  }, indices);
}

test('the running page reports the versions of sdl12-compat, SDL 2 and SDL_ttf', { timeout: 90000 }, async () => {
  const { map } = loadMap();
  const indices = {};
  for (const [index, name] of map) indices[name] = index;
  const game = await Game.open(env.browser, env.server.url);
  try {
    await game.start();
    const v = await versions(game, indices);
    assert.ok(!v.error, v.error);
    const text = (name) => (v[name] ? v[name].join('.') : null);
    log(`read from the running wasm: SDL 1.2 interface ${text('SDL_Linked_Version')}, SDL 2 ${text('SDL2_GetVersion')}, ` +
      `SDL_ttf ${text('TTF_Linked_Version')}, SDL_image ${text('IMG_Linked_Version')}, SDL_mixer ${text('Mix_Linked_Version')}`);
    const needed = v.missing.filter((name) => !/^(IMG|Mix)_/.test(name));
    assert.deepEqual(needed, [], 'version functions the page cannot call: the link must export them ' +
      `(-sEXPORTED_FUNCTIONS=_main,${needed.map((n) => '_' + n).join(',')})`);
    const [major12, minor12, patch12] = v.SDL_Linked_Version;
    assert.ok(major12 === 1 && minor12 === 2 && patch12 >= 50,
      `the SDL 1.2 interface reports ${text('SDL_Linked_Version')}, not sdl12-compat's 1.2.50 or later`);
    assert.equal(v.SDL2_GetVersion[0], 2, `SDL 2 reports ${text('SDL2_GetVersion')}`);
    assert.deepEqual(v.TTF_Linked_Version.slice(0, 2), [2, 0], `SDL_ttf reports ${text('TTF_Linked_Version')}`);

    // The same versions as the page's list of libraries says.
    const listed = fs.readFileSync(path.join(PAGE_DIR, 'licences', 'LIBRARIES.txt'), 'utf8');
    const lines = listed.split('\n');
    const named = {
      'sdl12-compat': (l) => /sdl12-compat/i.test(l),
      'SDL 2': (l) => /\b(SDL ?2|libsdl2)\b/i.test(l) && !/compat|ttf|image|mixer/i.test(l),
      SDL_ttf: (l) => /SDL_ttf|sdl-ttf/i.test(l),
    };
    for (const [library, name] of [['sdl12-compat', 'SDL_Linked_Version'], ['SDL 2', 'SDL2_GetVersion'], ['SDL_ttf', 'TTF_Linked_Version']]) {
      const about = lines.filter(named[library]);
      assert.ok(about.some((l) => l.includes(text(name))),
        `licences/LIBRARIES.txt does not give ${library} ${text(name)}: ${about.length ? about.join(' | ') : 'no line names it'}`);
    }
    assert.deepEqual(game.errors, [], 'errors in the page');
  } finally {
    await game.close();
  }
});
