// The page's core on pictures, under Node: every hostile PNG that
// pictures/make_hostile_pngs.py writes gives the built quillo's status and
// message (or its bytes, where it is read), and --threshold reaches the
// core as the other options do.
//
//   ctest --preset web -R web.pictures
// (node --no-experimental-fetch, with QUILLO_CORE and QUILLO set as for
// core_test.mjs; python3 writes the pictures).
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, describe, test } from 'node:test';

import { grey16Png } from './png.mjs';
import { needs } from './quillo_command.mjs';

const coreDir = process.env.QUILLO_CORE;
const quillo = process.env.QUILLO;
const writer = fileURLToPath(new URL('../../pictures/make_hostile_pngs.py', import.meta.url));
needs(`the page's core (${coreDir}/quillo.js)`, coreDir && fs.existsSync(path.join(coreDir, 'quillo.js')));
needs(`the quillo command (${quillo})`, quillo && fs.existsSync(quillo));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quillo-pictures-'));
after(() => fs.rmSync(work, { recursive: true, force: true }));
execFileSync('python3', [writer, work]);

const core = await createRequire(import.meta.url)(path.resolve(coreDir, 'quillo.js'))();

// quillo run on `file` by the page's core; the exit status and what it
// left. The heap is read only after the input's room is made, which may
// grow it.
function run(args, file) {
  const bytes = fs.readFileSync(file);
  const input = core._quillo_web_input(bytes.length);
  core.HEAPU8.set(bytes, input);
  const encoded = Buffer.from([...args, '--', path.basename(file)].map((arg) => `${arg}\0`).join(''));
  const pointer = core._malloc(encoded.length);
  core.HEAPU8.set(encoded, pointer);
  // The output comes in pieces as it is written, as the page's worker
  // takes it, each with its place among the run's outputs: here one.
  const pieces = [];
  core.quilloOutput = (place, view) => {
    assert.equal(place, 0);
    pieces.push(Buffer.from(view));
  };
  const status = core._quillo_web_run(pointer, encoded.length);
  core._free(pointer);
  return {
    status,
    output: Buffer.concat(pieces),
    error: core.UTF8ToString(core._quillo_web_error()),
  };
}

// The built quillo on `file`, in its folder on its bare name so that its
// messages name the file as the page's do; room for a picture's 8 MiB of
// tiles on standard output.
function runQuillo(args, file) {
  const result = spawnSync(quillo, [...args, path.basename(file)],
    { cwd: path.dirname(file), maxBuffer: 64 << 20 });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr.toString() };
}

// Page and command alike: the status, and the message or the bytes.
function sameAsTheCommand(args, file) {
  const expected = runQuillo(args, file);
  const got = run(args, file);
  assert.equal(got.status, expected.status, `${got.error} | ${expected.stderr}`);
  if (expected.status === 0) {
    assert.ok(got.output.equals(expected.stdout), `${args.join(' ')}: not quillo's bytes`);
  } else if (expected.status === 2) {
    // A usage error: the command's first line (the second points at --help).
    assert.equal(got.error, expected.stderr.split('\n')[0]);
  } else {
    assert.equal(got.error, expected.stderr.trimEnd());
  }
  return got;
}

describe('every hostile picture: the command\'s status and message', () => {
  const list = fs.readFileSync(path.join(work, 'hostile.txt'), 'utf8').trimEnd().split('\n');
  assert.ok(list.length > 50);
  for (const line of list) {
    const [name, options, expected] = line.split('\t');
    test(name, () => {
      const file = path.join(work, `${name}.png`);
      const got = sameAsTheCommand(['bin', ...options.split(' ').filter(Boolean)], file);
      if (expected.startsWith('ok ')) {
        assert.equal(String(got.output.length / 8), expected.slice(3));
      } else {
        assert.ok(got.error.startsWith(`quillo: ${name}.png: ${expected}`), got.error);
      }
    });
  }
});

test('--threshold and --invert: the command\'s tiles at every cut-off', () => {
  // Sixteen grey levels, each in a column of its own.
  const file = path.join(work, 'levels.png');
  fs.writeFileSync(file, grey16Png(128, 8, (x) => (x >> 3) * 0x1111));
  const seen = new Set();
  for (const threshold of ['0', '1', '30', '50', '70', '99', '100']) {
    for (const invert of [[], ['--invert']]) {
      const got = sameAsTheCommand(['bin', '--threshold', threshold, ...invert], file);
      seen.add(got.output.toString('hex'));
    }
  }
  assert.ok(seen.size >= 10, `${seen.size} different readings`);
  sameAsTheCommand(['pack', '--threshold=70', '--block', '16x8'], file);
  sameAsTheCommand(['bin', '--threshold', '101'], file);
});
