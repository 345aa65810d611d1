// Reads what the web tests need from a WebAssembly binary: its imports (module, name, kind),
// how many functions it imports and defines, and its exports; and Emscripten's symbol map
// ("index:name" a line, functions numbered with the imported ones first).

function reader(bytes, start, end) {
  let at = start;
  const r = {
    done: () => at >= end,
    byte: () => {
      if (at >= end) throw new Error('wasm: read past the end of a section');
      return bytes[at++];
    },
    u32: () => {
      let value = 0;
      let shift = 0;
      for (;;) {
        const b = r.byte();
        value += (b & 0x7f) * 2 ** shift;
        if (!(b & 0x80)) return value;
        shift += 7;
        if (shift > 35) throw new Error('wasm: LEB128 too long');
      }
    },
    name: () => {
      const n = r.u32();
      const s = Buffer.from(bytes.subarray(at, at + n)).toString('utf8');
      at += n;
      return s;
    },
    limits: () => {
      const flags = r.byte();
      r.u32();
      if (flags & 1) r.u32();
    },
  };
  return r;
}

export function parseWasm(bytes) {
  const head = Buffer.from(bytes.subarray(0, 8)).toString('hex');
  if (head !== '0061736d01000000') throw new Error(`not a WebAssembly binary (starts ${head})`);
  const out = { imports: [], importedFunctions: 0, definedFunctions: 0, exports: [] };
  let at = 8;
  while (at < bytes.length) {
    const top = reader(bytes, at, bytes.length);
    const id = top.byte();
    const size = top.u32();
    const bodyStart = at + 1 + leb128Length(bytes, at + 1);
    const r = reader(bytes, bodyStart, bodyStart + size);
    if (id === 2) {
      for (let n = r.u32(); n > 0; n--) {
        const module = r.name();
        const name = r.name();
        const kind = r.byte();
        const entry = { module, name, kind: ['function', 'table', 'memory', 'global', 'tag'][kind] };
        if (kind === 0) {
          r.u32();
          entry.index = out.importedFunctions++;
        } else if (kind === 1) {
          r.byte();
          r.limits();
        } else if (kind === 2) {
          r.limits();
        } else if (kind === 3) {
          r.byte();
          r.byte();
        } else if (kind === 4) {
          r.byte();
          r.u32();
        } else {
          throw new Error(`wasm: unknown import kind ${kind}`);
        }
        out.imports.push(entry);
      }
    } else if (id === 3) {
      out.definedFunctions = r.u32();
    } else if (id === 7) {
      for (let n = r.u32(); n > 0; n--) {
        const name = r.name();
        const kind = r.byte();
        out.exports.push({ name, kind: ['function', 'table', 'memory', 'global', 'tag'][kind], index: r.u32() });
      }
    }
    at = bodyStart + size;
  }
  return out;
}

function leb128Length(bytes, at) {
  let n = 1;
  while (bytes[at + n - 1] & 0x80) n++;
  return n;
}

// Emscripten's symbol map: Map of function index -> name.
export function parseSymbolMap(text) {
  const map = new Map();
  for (const line of text.split('\n')) {
    const m = /^(\d+):(.*)$/.exec(line.trim());
    if (m) map.set(Number(m[1]), m[2]);
  }
  return map;
}
