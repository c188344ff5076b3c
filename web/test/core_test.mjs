// The core as the page calls it (quillo.js and quillo.wasm), under Node:
// the same bytes, statistics and messages as the built quillo.
//
//   ctest --preset web -R web.core
// (node --no-experimental-fetch, with QUILLO_PAGE, QUILLO and QUILLO_CORPUS
// set as for page_test.mjs).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { after, describe, test } from 'node:test';

import { grey16Png, greyPng } from './png.mjs';
import { classCounts, needs, quilloPack, runQuillo } from './quillo_command.mjs';

const pageDir = process.env.QUILLO_PAGE;
const quillo = process.env.QUILLO;
needs(`the page's core (${pageDir}/quillo.js)`, pageDir && fs.existsSync(path.join(pageDir, 'quillo.js')));
needs(`the quillo command (${quillo})`, quillo && fs.existsSync(quillo));
const corpusDir = process.env.QUILLO_CORPUS;
const corpus = fs.readdirSync(corpusDir).filter((name) => /\.(asm|z80)$/.test(name)).sort()
  .map((name) => path.join(corpusDir, name));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quillo-core-'));
after(() => fs.rmSync(work, { recursive: true, force: true }));

const core = await createRequire(import.meta.url)(path.resolve(pageDir, 'quillo.js'))();

const bytesAt = (pointer, size) => Buffer.from(core.HEAPU8.slice(pointer, pointer + size));

// quillo run on `file` by the page's core, with the arguments before its
// name; the exit status and what the run left.
function run(args, file) {
  const bytes = fs.readFileSync(file);
  core.HEAPU8.set(bytes, core._quillo_web_input(bytes.length));
  const encoded = Buffer.from([...args, '--', path.basename(file)].map((arg) => `${arg}\0`).join(''));
  const pointer = core._malloc(encoded.length);
  core.HEAPU8.set(encoded, pointer);
  const status = core._quillo_web_run(pointer, encoded.length);
  core._free(pointer);
  return { status, ...left() };
}

function left() {
  const names = ['raw', '0-sim', '1-sim', '2-sim', '4-sim'];
  return {
    output: bytesAt(core._quillo_web_output(), core._quillo_web_output_size()),
    report: core.UTF8ToString(core._quillo_web_report()),
    error: core.UTF8ToString(core._quillo_web_error()),
    counts: Object.fromEntries(names.map((name, index) => [name, core._quillo_web_class_count(index)])),
    classes: bytesAt(core._quillo_web_classes(), core._quillo_web_tile_count()),
  };
}

// Every syntax the page offers, as its list (made from the syntax table) holds them.
const syntaxes = [...fs.readFileSync(path.join(pageDir, 'index.html'), 'utf8').matchAll(/<option value="([^"]*)" data-suffix=/g)]
  .map((match) => match[1]);
assert.ok(syntaxes.length > 1, 'the page lists the syntaxes');

describe('every corpus file in every syntax', () => {
  for (const file of corpus) {
    test(path.basename(file), () => {
      for (const syntax of syntaxes) {
        for (const extra of [[], ['--label', 'art'], ['--label', 'art', '--index=4']]) {
          const args = ['pack', '--syntax', syntax, ...extra];
          const expected = runQuillo(quillo, args, file);
          const got = run(args, file);
          assert.equal(got.status, 0, got.error);
          assert.ok(got.output.equals(expected.stdout), `${args.join(' ')}: not quillo's bytes`);
          assert.equal(got.report, expected.stderr);
          assert.deepEqual(got.counts, classCounts(expected.stderr));
        }
      }
      // Each tile's own class, counted, gives the compressor's counts.
      const { counts } = run(['pack'], file);
      const tiles = run(['bin'], file);
      assert.ok(tiles.output.equals(runQuillo(quillo, ['bin'], file).stdout));
      const counted = [0, 1, 2, 3, 4].map((tileClass) => tiles.classes.filter((c) => c === tileClass).length);
      assert.deepEqual(counted, Object.values(counts));
    });
  }
});

describe('pictures', () => {
  // Two 16x16 sprites, light ink on dark.
  const sprites = greyPng(32, 16, (x, y) => !((x + y) % 5 === 0 || (x >> 3) === (y >> 3)));
  const file = path.join(work, 'sprites.png');
  fs.writeFileSync(file, sprites);
  const cases = [[], ['--invert'], ['--block', '16x16'], ['--invert', '--block', '16x16']];
  for (const extra of cases) {
    test(`pack ${extra.join(' ') || 'as it is'}`, () => {
      const args = ['pack', ...extra];
      const got = run(args, file);
      assert.equal(got.status, 0, got.error);
      const expected = runQuillo(quillo, args, file);
      assert.ok(got.output.equals(expected.stdout));
      assert.equal(got.report, expected.stderr);
    });
  }

  test('16-bit samples a step either side of half: the tiles the command takes', () => {
    const fine = path.join(work, 'fine.png');
    fs.writeFileSync(fine, grey16Png(16, 8, (x, y) => ((x * 3 + y) % 4 < 2 ? 0x7fff : 0x8000)));
    const got = run(['bin'], fine);
    assert.equal(got.status, 0, got.error);
    const expected = runQuillo(quillo, ['bin'], fine).stdout;
    assert.ok(got.output.equals(expected));
    // Rounded to 8 bits, both levels would be 0x80 and every pixel alike.
    assert.ok(expected.some((row) => row !== 0 && row !== 0xff));
  });

  test('png: the same sheet as the command draws', () => {
    const args = ['png', '--columns', '3', '--scale', '2'];
    const got = run(args, file);
    assert.equal(got.status, 0, got.error);
    assert.ok(got.output.equals(runQuillo(quillo, args, file).stdout));
  });
});

describe('what the command refuses', () => {
  const sheet = greyPng(16, 8, (x, y) => (x + y) % 3 === 0);
  const packed = ';compressed with Quillo Compress\r\n; 1 tiles, 2 bytes.\r\n .db %0101\r\n';
  const cases = [
    { name: 'narrow.png', bytes: greyPng(12, 8, () => true), args: ['pack'] },
    { name: 'cut.png', bytes: sheet.subarray(0, sheet.length - 20), args: ['pack'] },
    { name: 'blocks.png', bytes: sheet, args: ['pack', '--block', '16x16'] },
    { name: 'bad-data.z80', bytes: Buffer.from(packed), args: ['pack'] },
    // Usage errors: the command's first line (the second points at --help).
    { name: 'label.z80', bytes: Buffer.from(' .db %00000000\n'), args: ['pack', '--label', '9lives'], usage: true },
    { name: 'block.png', bytes: sheet, args: ['bin', '--block', '12x8'], usage: true },
  ];
  for (const { name, bytes, args, usage } of cases) {
    test(`${name} (${args.join(' ')})`, () => {
      const good = run(['pack'], corpus[0]);
      const file = path.join(work, name);
      fs.writeFileSync(file, bytes);
      const expected = runQuillo(quillo, args, file);
      assert.equal(expected.status, usage ? 2 : 1, expected.stderr);
      const got = run(args, file);
      assert.equal(got.status, expected.status);
      assert.equal(got.error, usage ? expected.stderr.split('\n')[0] : expected.stderr.trimEnd());
      // What the last good run left stays.
      const now = left();
      assert.ok(now.output.equals(good.output));
      assert.equal(now.report, good.report);
    });
  }
});

test('binary tiles with bytes after the last whole tile: the command\'s note', () => {
  const file = path.join(work, 'odd.bin');
  fs.writeFileSync(file, Buffer.alloc(21, 0x5a));
  const expected = runQuillo(quillo, ['pack'], file);
  const got = run(['pack'], file);
  assert.equal(got.report, expected.stderr);
  assert.ok(got.output.equals(expected.stdout));
});
