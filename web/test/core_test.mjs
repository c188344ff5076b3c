// The core as the page's worker calls it (quillo.js and quillo.wasm), under
// Node: the same bytes, statistics and messages as the built quillo, and
// each tile's class and code length.
//
//   ctest --preset web -R web.core
// (node --no-experimental-fetch, with QUILLO_CORE, the core as Emscripten
// writes it, and QUILLO_PAGE, QUILLO and QUILLO_CORPUS as for browser.mjs).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { after, describe, test } from 'node:test';

import { paddedSource } from './inputs.mjs';
import { grey16Png, greyPng, readPalettePng, rgbPng } from './png.mjs';
import { classCounts, needs, quilloPack, runQuillo } from './quillo_command.mjs';

const coreDir = process.env.QUILLO_CORE;
const pageDir = process.env.QUILLO_PAGE;
const quillo = process.env.QUILLO;
needs(`the page's core (${coreDir}/quillo.js)`, coreDir && fs.existsSync(path.join(coreDir, 'quillo.js')));
needs(`the quillo command (${quillo})`, quillo && fs.existsSync(quillo));
needs(`the built page (${pageDir}/index.html)`, pageDir && fs.existsSync(path.join(pageDir, 'index.html')));
const corpusDir = process.env.QUILLO_CORPUS;
const corpus = fs.readdirSync(corpusDir).filter((name) => /\.(asm|z80)$/.test(name)).sort()
  .map((name) => path.join(corpusDir, name));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quillo-core-'));
fs.mkdirSync(path.join(work, 'made'));
after(() => fs.rmSync(work, { recursive: true, force: true }));

const createQuillo = createRequire(import.meta.url)(path.resolve(coreDir, 'quillo.js'));
const core = await createQuillo();

const bytesAt = (pointer, size, of = core) => Buffer.from(of.HEAPU8.slice(pointer, pointer + size));

// quillo run on `file` by the page's core (`of`, the one core unless
// told), with the arguments before its name; the exit status, its main
// output and each other one by the name the command line gave it (handed
// over in pieces, as the worker takes them) and what the run left.
function run(args, file, of = core) {
  const bytes = fs.readFileSync(file);
  // The room first: making it may grow the memory, and with it replace
  // HEAPU8.
  const input = of._quillo_web_input(bytes.length);
  of.HEAPU8.set(bytes, input);
  const encoded = Buffer.from([...args, '--', path.basename(file)].map((arg) => `${arg}\0`).join(''));
  const pointer = of._malloc(encoded.length);
  of.HEAPU8.set(encoded, pointer);
  const pieces = [];
  of.quilloOutput = (place, view) => {
    while (pieces.length <= place) pieces.push([]);
    pieces[place].push(Buffer.from(view));
  };
  const status = of._quillo_web_run(pointer, encoded.length);
  of._free(pointer);
  const outputs = {};
  for (let place = 0, name; (name = of._quillo_web_output_name(place)) !== 0; ++place) {
    outputs[of.UTF8ToString(name)] = Buffer.concat(pieces[place] || []);
  }
  return { status, output: Buffer.concat(pieces[0] || []), outputs, ...left(of) };
}

function left(of = core) {
  const names = ['raw', '0-sim', '1-sim', '2-sim', '4-sim'];
  const count = of._quillo_web_tile_count();
  const layout = of._quillo_web_layout() >> 2;
  return {
    report: of.UTF8ToString(of._quillo_web_report()),
    error: of.UTF8ToString(of._quillo_web_error()),
    counts: Object.fromEntries(names.map((name, index) => [name, of._quillo_web_class_count(index)])),
    classes: bytesAt(of._quillo_web_classes(), count, of),
    bits: bytesAt(of._quillo_web_tile_bits(), count, of),
    layout: [...of.HEAPU32.slice(layout, layout + 4)],
  };
}

// Every syntax the page offers, as its list (made from the syntax table) holds them.
// The bytes alone (bin), which take no label, are held apart (below).
const syntaxes = [...fs.readFileSync(path.join(pageDir, 'index.html'), 'utf8').matchAll(/<option value="([^"]*)" data-suffix=/g)]
  .map((match) => match[1]).filter((syntax) => syntax !== 'bin');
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
      // Each tile's own class, counted, gives the compressor's counts, and
      // its code's bits, added up, the packed bytes.
      const { counts, report } = run(['pack'], file);
      const tiles = run(['bin'], file);
      assert.ok(tiles.output.equals(runQuillo(quillo, ['bin'], file).stdout));
      const counted = [0, 1, 2, 3, 4].map((tileClass) => tiles.classes.filter((c) => c === tileClass).length);
      assert.deepEqual(counted, Object.values(counts));
      const bits = tiles.bits.reduce((sum, each) => sum + each, 0);
      assert.equal(`${Math.ceil(bits / 8)}`, /(\d+) bytes\./.exec(report)[1]);
      assert.deepEqual(tiles.layout, [0, 0, 8, 8]);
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

// The core takes --colour and --unique through the same parser and verbs:
// its downloads are the command's bytes, and so are its refusals.
describe('colour and maps', () => {
  const examples = path.join(corpusDir, '..', '..', 'examples');
  const screens = [['zx', path.join(examples, 'zx-spectrum', 'screen.png')], ['msx', path.join(examples, 'msx', 'screen.png')]];
  for (const [machine, file] of screens) {
    test(`the ${machine} example's screen`, () => {
      for (const args of [['pack', '--colour', machine], ['pack', '--colour', machine, '--unique', '--label', 'screen'],
        ['source', '--colour', machine, '--unique'], ['bin', '--colour', machine], ['png', '--colour', machine, '--unique']]) {
        const got = run(args, file);
        assert.equal(got.status, 0, got.error);
        assert.ok(got.output.equals(runQuillo(quillo, args, file).stdout), `${args.join(' ')}: not quillo's bytes`);
      }
      // The MSX's screen in the Spectrum's colours: refused alike.
      if (machine === 'msx') {
        const refused = run(['pack', '--colour', 'zx'], file);
        const expected = runQuillo(quillo, ['pack', '--colour', 'zx'], file);
        assert.equal(refused.status, 1);
        assert.equal(`${refused.error}\n`, expected.stderr);
      }
    });
  }
});

// What the page draws a picture in colour by, all the core's: the
// machine's colours, each tile's ink and paper, and the map of the
// distinct tiles; held to the picture `quillo png --colour` draws of the
// same cells, pixel for pixel, and to pack --unique's count.
describe('colour as the page draws it', () => {
  const examples = path.join(corpusDir, '..', '..', 'examples');
  const write = (name, bytes) => {
    const file = path.join(work, name);
    fs.writeFileSync(file, bytes);
    return file;
  };
  // Spectrum cells of two colours, bright pairs and normal, some alike; and
  // MSX rows of two colours each, with a gap of 1 between the tiles.
  const zx = [[0, 0, 0], [0xd7, 0, 0], [0, 0xd7, 0xd7], [0xff, 0xff, 0], [0, 0, 0xff]];
  const msx = [[0, 0, 0], [0x21, 0xc8, 0x42], [0xd4, 0x52, 0x4d], [0xff, 0xff, 0xff], [0x54, 0x55, 0xed]];
  const zxCell = (cx, cy) => ((cx * 3 + cy) % 4 < 2 ? [0, 1 + ((cx + cy) % 2)] : [3, 4]);
  const cases = [
    { machine: 'zx', file: () => path.join(examples, 'zx-spectrum', 'screen.png') },
    { machine: 'msx', file: () => path.join(examples, 'msx', 'screen.png') },
    { machine: 'zx', args: ['--block', '16x16'], file: () => write('cells.png', rgbPng(48, 32, (x, y) => {
      const pair = zxCell(x >> 3, y >> 3);
      return zx[pair[(x * y + (x >> 3)) % 3 === 0 ? 1 : 0]];
    })) },
    { machine: 'msx', args: ['--spacing', '1'], file: () => write('rows.png', rgbPng(26, 17, (x, y) => {
      if (x % 9 === 8 || y % 9 === 8) return [0x80, 0x80, 0x80];
      const row = (x > 8 ? 1 : 0) + (y > 8 ? 2 : 0) + (y % 9);
      return msx[(x + row) % 3 === 0 ? row % 5 : (row + 1) % 5];
    })) },
  ];
  for (const { machine, args = [], file: make } of cases) {
    test(`${machine} ${args.join(' ')}`, () => {
      const file = make();
      const got = run(['bin', '--colour', machine, ...args], file);
      assert.equal(got.status, 0, got.error);
      const palette = new Uint32Array(core.HEAPU8.slice(core._quillo_web_palette(), core._quillo_web_palette() + 64).buffer);
      const count = core._quillo_web_tile_count();
      const inks = bytesAt(core._quillo_web_inks(), count * 16);
      const [width, height] = got.layout;
      const map = { width: core._quillo_web_map_width(), height: core._quillo_web_map_height(),
        distinct: core._quillo_web_distinct_count() };
      const entries = core.HEAPU16.slice(core._quillo_web_map_entries() >> 1,
        (core._quillo_web_map_entries() >> 1) + map.width * map.height);
      const patterns = bytesAt(core._quillo_web_map_patterns(), map.distinct * 8);
      const mapInks = bytesAt(core._quillo_web_map_inks(), map.distinct * 16);
      const gapless = args.filter((arg, at) => arg !== '--block' && args[at - 1] !== '--block');
      const drawn = readPalettePng(runQuillo(quillo, ['png', '--colour', machine, ...gapless, '--columns',
        String(width / 8)], file).stdout);
      assert.deepEqual([drawn.width, drawn.height], [width, height]);
      // The core's colours are the sheet's palette.
      drawn.palette.forEach((rgb, index) => assert.deepEqual([palette[index] & 255, (palette[index] >> 8) & 255,
        (palette[index] >> 16) & 255], rgb, `colour ${index}`));
      const [blockWidth, blockHeight] = got.layout.slice(2);
      const tileAt = (cx, cy) => {
        const across = blockWidth / 8;
        const down = blockHeight / 8;
        const block = Math.floor(cy / down) * (width / blockWidth) + Math.floor(cx / across);
        return block * across * down + (cy % down) * across + (cx % across);
      };
      const colourOf = (rows, pairs, tile, x, y) => pairs[tile * 16 + (y & 7) * 2 + (rows[tile * 8 + (y & 7)] & (0x80 >> (x & 7)) ? 0 : 1)];
      assert.deepEqual([map.width, map.height], [width / 8, height / 8]);
      for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
          const index = drawn.indices[y * width + x];
          assert.equal(colourOf(got.output, inks, tileAt(x >> 3, y >> 3), x, y), index, `tile's pixel ${x}, ${y}`);
          const distinct = entries[(y >> 3) * map.width + (x >> 3)];
          assert.equal(colourOf(patterns, mapInks, distinct, x, y), index, `map's pixel ${x}, ${y}`);
        }
      }
      const unique = runQuillo(quillo, ['pack', '--colour', machine, '--unique', ...args], file);
      assert.equal(`${map.distinct} tiles`, /^(\d+ tiles)/m.exec(unique.stderr)[1]);
      // Costed are the patterns alone, the colours after them left out.
      assert.equal(got.classes.length, count);
    });
  }

  // A refusal's place in the file's own pixels, gaps and border counted.
  const faults = [
    { machine: 'zx', file: () => path.join(examples, 'msx', 'screen.png'), place: [8, 0, 8, 8] },
    { machine: 'msx', name: 'third.png', width: 24, height: 8, third: (x, y) => x >= 16 && y === 3 && x === 20,
      place: [16, 3, 8, 1] },
    { machine: 'zx', name: 'third-gapped.png', args: ['--spacing', '2', '--margin', '1'], width: 30, height: 20,
      third: (x, y) => x === 12 && y === 13, place: [11, 11, 8, 8] },
  ];
  for (const { machine, file: given, name, args = [], width, height, third, place } of faults) {
    test(`the place of a fault: ${machine} ${name || 'screen.png'} ${args.join(' ')}`, () => {
      const file = given ? given() : write(name, rgbPng(width, height, (x, y) => {
        if (third(x, y)) return [0xd7, 0, 0];
        return (x + y) % 3 === 0 ? [0, 0, 0] : [0, 0xd7, 0];
      }));
      const got = run(['bin', '--colour', machine, ...args], file);
      const expected = runQuillo(quillo, ['bin', '--colour', machine, ...args], file);
      assert.equal(got.status, 1);
      assert.equal(`${got.error}\n`, expected.stderr);
      const at = core._quillo_web_fault() >> 2;
      assert.deepEqual([...core.HEAPU32.slice(at, at + 4)], place);
      // A refusal of anything else has no place.
      run(['bin', '--block', '16x16'], path.join(examples, 'msx', 'screen.png'));
      assert.equal(core.HEAPU32[at + 2], 0);
      run(['bin', '--colour', machine, ...args, '--block', '9x8'], file);
      assert.equal(core.HEAPU32[at + 2], 0);
    });
  }
});

describe('what the command refuses', () => {
  const sheet = greyPng(16, 8, (x, y) => (x + y) % 3 === 0);
  const packed = ';compressed with Quillo Compress\r\n; 1 tiles, 2 bytes.\r\n .db %0101\r\n';
  const cases = [
    { name: 'narrow.png', bytes: greyPng(12, 8, () => true), args: ['pack'] },
    { name: 'cut.png', bytes: sheet.subarray(0, sheet.length - 20), args: ['pack'] },
    { name: 'blocks.png', bytes: sheet, args: ['pack', '--block', '16x16'] },
    // Two tiles a pixel apart: the hint, and a spacing they do not fit.
    { name: 'spaced.png', bytes: greyPng(17, 8, (x, y) => x !== 8 && (x + y) % 3 === 0), args: ['pack'] },
    { name: 'spaced.png', bytes: greyPng(17, 8, () => true), args: ['bin', '--spacing', '2'] },
    { name: 'bad-data.z80', bytes: Buffer.from(packed), args: ['pack'] },
    // Usage errors: the command's first line (the second points at --help).
    { name: 'label.z80', bytes: Buffer.from(' .db %00000000\n'), args: ['pack', '--label', '9lives'], usage: true },
    { name: 'block.png', bytes: sheet, args: ['bin', '--block', '12x8'], usage: true },
    { name: 'margin.png', bytes: sheet, args: ['bin', '--margin=4097'], usage: true },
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
      assert.equal(now.report, good.report);
      assert.deepEqual(now.counts, good.counts);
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

test('tiles apart in gaps and a border, and a picture without ink: the command\'s tiles and notes', () => {
  // Two tiles 1 pixel apart in a border of 2, ink in the gaps too.
  const spaced = path.join(work, 'apart.png');
  fs.writeFileSync(spaced, greyPng(21, 12, (x, y) => (x + 2 * y) % 3 === 0));
  const blank = path.join(work, 'blank.png');
  fs.writeFileSync(blank, greyPng(16, 8, () => false));
  for (const [args, file] of [[['bin', '--spacing', '1', '--margin', '2'], spaced],
    [['pack', '--spacing=1', '--margin=2', '--block', '16x8'], spaced], [['pack'], blank], [['bin', '-q'], blank]]) {
    const expected = runQuillo(quillo, args, file);
    assert.equal(expected.status, 0, expected.stderr);
    const got = run(args, file);
    assert.equal(got.status, 0, got.error);
    assert.ok(got.output.equals(expected.stdout), `${args.join(' ')}: not quillo's bytes`);
    assert.equal(got.report, expected.stderr);
  }
  assert.match(runQuillo(quillo, ['bin'], blank).stderr, /no ink in any tile: every pixel is the same shade/);
});

test('each tile\'s class and the bits of its code, as the tile code sets them', () => {
  const rows = (list) => list.map((row) => row.toString(2).padStart(8, '0'));
  const cases = [
    // Blank rows cost 2 bits each in a 0-sim tile, after its 1-bit header.
    { tile: [0, 0, 0, 0, 0, 0, 0, 0], tileClass: 1, bits: 17 },
    // Four rows twice each: a 4-sim tile, 3 + 4 x 8 + 8 x 2 bits.
    { tile: [0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44], tileClass: 4, bits: 51 },
    // One row three times among others: 1-sim, 3 + 8 + 3 x 2 + 5 x 9.
    { tile: [0x5a, 0x5a, 0x5a, 0x01, 0x02, 0x03, 0x04, 0x05], tileClass: 2, bits: 62 },
    // Eight rows, none twice and none solid: raw, 3 + 64 bits.
    { tile: [1, 2, 3, 4, 5, 6, 7, 8], tileClass: 0, bits: 67 },
  ];
  const file = path.join(work, 'costs.bin');
  fs.writeFileSync(file, Buffer.from(cases.flatMap((each) => each.tile)));
  const got = run(['bin'], file);
  assert.equal(got.status, 0, got.error);
  cases.forEach(({ tile, tileClass, bits }, index) => {
    assert.deepEqual([got.classes[index], got.bits[index]], [tileClass, bits], rows(tile).join(' '));
  });
});

test('a picture\'s layout: the size its tiles make side by side, and the block they were taken by', () => {
  const file = path.join(work, 'layout.png');
  fs.writeFileSync(file, greyPng(48, 16, (x, y) => (x ^ y) % 3 === 0));
  // 3x2 tiles 2 pixels apart in a border of 1, and with a gap after each.
  const spaced = path.join(work, 'layout-spaced.png');
  fs.writeFileSync(spaced, greyPng(30, 20, (x, y) => (x ^ y) % 3 === 0));
  const after = path.join(work, 'layout-after.png');
  fs.writeFileSync(after, greyPng(27, 18, (x, y) => (x ^ y) % 3 === 0));
  for (const [args, picture, layout] of [[['--block', '16x16'], file, [48, 16, 16, 16]],
    [['--spacing', '2', '--margin', '1'], spaced, [24, 16, 8, 8]], [['--spacing', '1'], after, [24, 16, 8, 8]]]) {
    const got = run(['bin', ...args], picture);
    assert.equal(got.status, 0, got.error);
    assert.deepEqual(got.layout, layout, args.join(' '));
  }
});

// pack's files beside the main one, by the names the command line gives
// them: the C header, and the index's bytes beside the bytes alone.
describe('pack\'s other outputs, each the command\'s file', () => {
  const cases = [
    { args: ['--syntax', 'c', '--label', 'art', '--header', 'art.packed.h'], files: ['art.packed.h'] },
    { args: ['--syntax', 'c', '--index=4', '--header', 'my art 2.h'], files: ['my art 2.h'] },
    { args: ['--syntax', 'bin'], files: [] },
    { args: ['--syntax', 'bin', '--index=4', '--index-out', 'art.packed.idx'], files: ['art.packed.idx'] },
  ];
  for (const { args, files } of cases) {
    test(args.join(' '), () => {
      for (const file of corpus.slice(0, 3)) {
        const got = run(['pack', ...args], file);
        assert.equal(got.status, 0, got.error);
        const made = path.join(work, 'made');
        const expected = runQuillo(quillo, ['pack', ...args.map((arg) => (files.includes(arg) ? path.join(made, arg) : arg)),
          '-f', '-o', path.join(made, 'main')], file);
        assert.equal(expected.status, 0, expected.stderr);
        assert.ok(got.output.equals(fs.readFileSync(path.join(made, 'main'))), `${path.basename(file)}: the main file`);
        assert.deepEqual(Object.keys(got.outputs), ['-', ...files]);
        for (const name of files) {
          assert.ok(got.outputs[name].equals(fs.readFileSync(path.join(made, name))), `${path.basename(file)}: ${name}`);
        }
        assert.equal(got.report, expected.stderr);
      }
    });
  }
});

// Making the input's room grows the memory from its first 16 MiB: the
// script must take HEAPU8 after it, or its first such file is lost.
describe('a first file that grows the core\'s memory', () => {
  for (const mebibytes of [16, 64]) {
    test(`${mebibytes} MiB`, async () => {
      const fresh = await createQuillo();
      const file = paddedSource(work, `first-${mebibytes}.z80`, mebibytes);
      const got = run(['pack'], file, fresh);
      assert.equal(got.status, 0, got.error);
      const expected = runQuillo(quillo, ['pack'], file);
      assert.ok(got.output.equals(expected.stdout));
      assert.equal(got.report, expected.stderr);
    });
  }
});

test('an input the memory cannot grow to: the command\'s "Out of memory", and the core goes on', async () => {
  const fresh = await createQuillo();
  assert.equal(fresh._quillo_web_input(2 ** 31 - 1), 0);
  assert.equal(fresh.UTF8ToString(fresh._quillo_web_error()), 'quillo: Out of memory');
  const got = run(['pack'], corpus[0], fresh);
  assert.equal(got.status, 0, got.error);
  assert.ok(got.output.equals(runQuillo(quillo, ['pack'], corpus[0]).stdout));
});
