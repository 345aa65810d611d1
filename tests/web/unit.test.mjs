// The test programs built for the page (cmake/web.cmake) run in Chromium, one page each: the rules,
// the board files, the checksum and the portable cases of the score file, compiled to
// WebAssembly. Each program's cases are listed first; those its label leaves out are filtered
// away, the rest run, and their counts are printed per program and in all.
//
//   BRIMZO_WEB_BUILD=build-web node --test tests/web/unit.test.mjs
// The closing lines (counts in all, the cases and programs left out) are also written to
// build-web/web-unit/unit-summary.txt.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { chromium } from "playwright-core";

const build = process.env.BRIMZO_WEB_BUILD;
assert.ok(build, "BRIMZO_WEB_BUILD names the web build folder");
const dir = path.join(build, "web-unit");
assert.ok(
  fs.existsSync(path.join(dir, "unit-tests.json")),
  `${dir}/unit-tests.json is missing: configure the web build with -DBRIMZO_TESTS=ON`,
);
const manifest = JSON.parse(fs.readFileSync(path.join(dir, "unit-tests.json"), "utf8"));
const leftOutCases = manifest.leftOutCases.map((c) => ({ ...c, regex: new RegExp(c.pattern) }));
const withoutIndexedDB = new Map(manifest.withoutIndexedDB.map((p) => [p.program, p.reason]));

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".json": "application/json",
};
// A program that never ends fails here rather than holding the run.
const PROGRAM_TIMEOUT_MS = 10 * 60 * 1000;

let server;
let origin;
let browser;
const totals = { passed: 0, failed: 0, leftOut: [] };
const matchedPatterns = new Set();

before(async () => {
  server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://x").pathname).slice(1);
    const file = path.join(dir, name);
    const type = TYPES[path.extname(name)];
    if (!/^[\w.-]+$/.test(name) || type === undefined || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": type, "Cache-Control": "no-store" });
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((listening) => server.listen(0, "127.0.0.1", listening));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: [
      "--no-sandbox",
      "--enable-unsafe-swiftshader",
      "--use-angle=swiftshader",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
  });
});

after(async () => {
  await browser?.close();
  server?.close();
  const lines = [""];
  lines.push(`${totals.passed} passed, ${totals.failed} failed`);
  lines.push(`${totals.leftOut.length} tests left out by label:`);
  for (const c of totals.leftOut) lines.push(`  ${c.program} ${c.name}: ${c.reason}`);
  lines.push(`${manifest.leftOutPrograms.length} programs not built for the page:`);
  for (const p of manifest.leftOutPrograms) lines.push(`  ${p.program}: ${p.reason}`);
  // Also as a file: under the TAP reporter the lines above come out as comments, and the web
  // script prints this one plain at its end.
  process.stdout.write(lines.join("\n") + "\n");
  fs.writeFileSync(path.join(dir, "unit-summary.txt"), lines.slice(1).join("\n") + "\n");
});

// Runs `program` in a fresh page with the given arguments: its exit status and output lines.
async function run(program, args) {
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    const query = new URLSearchParams([["program", program], ...args.map((a) => ["arg", a])]);
    if (withoutIndexedDB.has(program)) query.append("indexeddb", "none");
    await page.goto(`${origin}/unit.html?${query}`);
    await page.waitForFunction(() => window.unitResult !== null, null, {
      timeout: PROGRAM_TIMEOUT_MS,
      polling: 100,
    });
    return await page.evaluate(() => window.unitResult);
  } finally {
    await context.close();
  }
}

// The full names of a program's cases, from --gtest_list_tests.
function listed(lines) {
  const names = [];
  let suite = null;
  for (const line of lines) {
    const text = line.replace(/\s+#.*$/, "");
    if (/^\S.*\.$/.test(text)) suite = text;
    else if (/^ {2}\S/.test(text) && suite !== null) names.push(suite + text.trim());
  }
  return names;
}

function count(lines, pattern) {
  const found = lines.map((l) => l.match(pattern)).find((m) => m);
  return found ? Number(found[1]) : 0;
}

for (const program of manifest.programs) {
  test(program, { timeout: 2 * PROGRAM_TIMEOUT_MS }, async () => {
    const list = await run(program, ["--gtest_list_tests"]);
    assert.equal(list.status, 0, list.lines.join("\n"));
    const names = listed(list.lines);
    assert.ok(names.length > 0, `${program} lists no test`);
    const leftOut = [];
    for (const name of names) {
      const label = leftOutCases.find((c) => c.regex.test(name));
      if (label) {
        leftOut.push({ program, name, reason: label.reason });
        matchedPatterns.add(label.pattern);
      }
    }
    const args = leftOut.length ? [`--gtest_filter=-${leftOut.map((c) => c.name).join(":")}`] : [];
    const result = await run(program, args);
    const passed = count(result.lines, /^\[ {2}PASSED {2}\] (\d+) tests?\.$/);
    const failed = count(result.lines, /^\[ {2}FAILED {2}\] (\d+) tests?, listed below:$/);
    totals.passed += passed;
    totals.failed += failed;
    totals.leftOut.push(...leftOut);
    process.stdout.write(
      `${program}: ${passed} passed, ${failed} failed, ${leftOut.length} left out by label` +
        (withoutIndexedDB.has(program) ? ` (without IndexedDB: ${withoutIndexedDB.get(program)})` : "") +
        "\n",
    );
    const output = result.lines.join("\n");
    assert.equal(result.status, 0, output);
    assert.equal(failed, 0, output);
    assert.equal(passed, names.length - leftOut.length, output);
  });
}

// A label that leaves out nothing names a case that no longer exists.
test("every label leaves out a case", () => {
  const unused = leftOutCases.filter((c) => !matchedPatterns.has(c.pattern)).map((c) => c.pattern);
  assert.deepEqual(unused, []);
});
