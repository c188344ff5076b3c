// The worker's work on bytes alone, put into the worker's function at its
// marker by the build (join_worker.cmake): pieces joined, the packed
// source's first lines, tiles put in reading order.

// The packed source's first lines, for the page to show.
const PREVIEW_LINES = 400;

function joined(parts) {
  const bytes = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.length;
  }
  return bytes;
}

// The first lines as text, and how many lines there are.
function preview(parts) {
  let lines = 0;
  let end = null;
  parts.forEach((part, index) => {
    for (let at = part.indexOf(10); at >= 0; at = part.indexOf(10, at + 1)) {
      if (++lines === PREVIEW_LINES) end = { index, at };
    }
  });
  const head = end === null ? parts : [...parts.slice(0, end.index), parts[end.index].subarray(0, end.at + 1)];
  return { preview: new TextDecoder().decode(joined(head)), lines, previewLines: Math.min(lines, PREVIEW_LINES) };
}

// `count` tiles taken block by block put in reading order, each tile's
// rows and in colour each tile's colour bytes after all the rows.
function readingOrder(bytes, layout, count) {
  const across = layout.width / 8;
  const down = layout.height / 8;
  // A sheet that records fewer tiles than it has cells is in reading order.
  if (count < across * down) return bytes;
  const colourBytes = (bytes.length - count * 8) / count;
  const blockAcross = layout.blockWidth / 8;
  const blockDown = layout.blockHeight / 8;
  const blocksAcross = layout.width / layout.blockWidth;
  const ordered = new Uint8Array(bytes.length);
  const colours = count * 8;
  for (let y = 0; y < down; ++y) {
    for (let x = 0; x < across; ++x) {
      const block = Math.floor(y / blockDown) * blocksAcross + Math.floor(x / blockAcross);
      const tile = block * blockAcross * blockDown + (y % blockDown) * blockAcross + (x % blockAcross);
      const at = y * across + x;
      ordered.set(bytes.subarray(tile * 8, tile * 8 + 8), at * 8);
      ordered.set(bytes.subarray(colours + tile * colourBytes, colours + (tile + 1) * colourBytes),
        colours + at * colourBytes);
    }
  }
  return ordered;
}
