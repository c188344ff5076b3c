// Large inputs the page's tests make, the same each run, in `folder`.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { chunk } from './png.mjs';

// A tile source of `mebibytes` MiB, each MiB one tile and comment lines:
// a first file that grows the core's memory to take it.
export function paddedSource(folder, name, mebibytes) {
  const tile = Array.from({ length: 8 }, (_, row) => ` .db %${((row * 37 + 11) & 0xff).toString(2).padStart(8, '0')}\r\n`);
  const comment = (size) => `;${'-'.repeat(size - 3)}\r\n`;
  const rest = (1 << 20) - tile.join('').length;
  const block = [...tile, ...Array(Math.floor(rest / 1024)).fill(comment(1024)), comment(rest % 1024)].join('');
  const file = path.join(folder, name);
  fs.writeFileSync(file, block.repeat(mebibytes));
  return file;
}

// An 8-bit grey PNG of `width` x `height`, each pixel black or white at
// random (the same each run), so that nearly every tile is raw: the
// largest packed source a picture gives.
export function noisePicture(folder, name, width, height) {
  const line = width + 1;
  const lines = Buffer.alloc(line * height);
  let state = 0x9e3779b9;
  for (let at = 0; at < lines.length; ++at) {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    lines[at] = at % line === 0 ? 0 : (state >>> 31) * 255;
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  const file = path.join(folder, name);
  fs.writeFileSync(file, Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(lines, { level: 1 })), chunk('IEND', Buffer.alloc(0))]));
  return file;
}

// A tile source of about `size` bytes: rows at random, as a converter
// writes them.
export function noiseSource(folder, name, size) {
  const rows = [];
  let state = 12345;
  for (let written = 0; written < size; written += 16) {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    rows.push(` .db %${(state >>> 24).toString(2).padStart(8, '0')}\r\n`);
  }
  const file = path.join(folder, name);
  fs.writeFileSync(file, rows.join(''));
  return file;
}

// An RGB PNG of `width` x `height` in the Spectrum's colours, the same
// each run: each cell one of 4096 patterns at random, in one of eight
// pairs of normal colours, so that its distinct tiles are many but fewer
// than a map names.
export function colourPicture(folder, name, width, height) {
  const pairs = [[0, 7], [1, 6], [2, 5], [4, 3], [0, 2], [1, 7], [4, 6], [3, 5]];
  const rgb = (colour) => [colour & 2 ? 0xd7 : 0, colour & 4 ? 0xd7 : 0, colour & 1 ? 0xd7 : 0];
  let state = 0x2545f491;
  const next = () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state;
  };
  const patterns = Array.from({ length: 4096 }, () => Array.from({ length: 8 }, () => next() >>> 24));
  const cells = Array.from({ length: (width / 8) * (height / 8) }, () => [next() >>> 20, (next() >>> 29)]);
  const line = 3 * width + 1;
  const lines = Buffer.alloc(line * height);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const [pattern, pair] = cells[(y >> 3) * (width / 8) + (x >> 3)];
      const set = (patterns[pattern][y & 7] >> (7 - (x & 7))) & 1;
      lines.set(rgb(pairs[pair][set]), y * line + 1 + 3 * x);
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  const file = path.join(folder, name);
  fs.writeFileSync(file, Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(lines, { level: 1 })), chunk('IEND', Buffer.alloc(0))]));
  return file;
}
