// The built quillo, run as a user would, for what the page must match.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';

// Run in the file's folder on its bare name, so that the names in its
// messages are the names the page was given; its output taken whole, the
// largest a packed source of the largest picture.
export function runQuillo(quillo, args, file) {
  const result = spawnSync(quillo, [...args, path.basename(file)], { cwd: path.dirname(file), maxBuffer: 2 ** 30 });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr.toString() };
}

export function packArguments({ syntax = 'gnu', label = '', from = '', invert = false, block = '' } = {}) {
  const args = ['pack', '--syntax', syntax];
  if (label) args.push('--label', label);
  if (from) args.push('--from', from);
  if (invert) args.push('--invert');
  if (block) args.push('--block', block);
  return args;
}

export function quilloPack(quillo, file, options) {
  const result = runQuillo(quillo, packArguments(options), file);
  assert.equal(result.status, 0, result.stderr);
  return result;
}

// The class counts in quillo's statistics: "N uncompressable tiles, N 0-sim
// tiles, ...".
export function classCounts(stderr) {
  const count = (pattern) => {
    const match = pattern.exec(stderr);
    return match ? Number(match[1]) : NaN;
  };
  return {
    raw: count(/(\d+) uncompressable/),
    '0-sim': count(/(\d+) 0-sim/),
    '1-sim': count(/(\d+) 1-sim/),
    '2-sim': count(/(\d+) 2-sim/),
    '4-sim': count(/(\d+) 4-sim/),
  };
}

// What a test needs from outside the tree: on a developer's machine
// without it the test skips (77, which ctest counts as skipped), in CI it
// fails.
export function needs(what, present) {
  if (present) return;
  console.log(`${what}: not there${process.env.CI ? '' : ', skipped'}`);
  process.exit(process.env.CI ? 1 : 77);
}
