// PNG files written here with nothing but zlib, apart from any PNG code
// the page runs: 8-bit grey, `ink(x, y)` saying which pixels are black.
import zlib from 'node:zlib';

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(zlib.crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

export function greyPng(width, height, ink) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;  // bits a sample
  header[9] = 0;  // grey
  const lines = Buffer.alloc((width + 1) * height, 255);
  for (let y = 0; y < height; ++y) {
    lines[y * (width + 1)] = 0;  // no filter
    for (let x = 0; x < width; ++x) if (ink(x, y)) lines[y * (width + 1) + 1 + x] = 0;
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(lines)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}
