// The worker's work on bytes, put into the worker's function at its marker
// by the build (join_worker.cmake): what it reads out of the core after a
// run (a fault's place, the colours, the map), pieces joined, the packed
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

// Where the last refusal's fault lies in the picture's own pixels (the
// cell or row its colours break), or null.
function fault() {
  const at = core._quillo_web_fault() >> 2;
  const [x, y, width, height] = core.HEAPU32.slice(at, at + 4);
  return width ? { x, y, width, height } : null;
}

// After bin --colour: the machine's colours as canvas pixel words (R,
// G, B, A from the low byte) and each tile's ink and paper (a pair of
// colour numbers a row), the core's; else null.
function colours(count) {
  if (core._quillo_web_palette() === 0) return null;
  return {
    palette: new Uint32Array(copyOut(core._quillo_web_palette(), 64).buffer),
    inks: copyOut(core._quillo_web_inks(), count * 16),
  };
}

// After bin: the map of the distinct tiles as pack --unique makes it,
// the tiles' rows and in colour their inks (width 0 when there are more
// distinct tiles than a map names).
function map(colour) {
  const width = core._quillo_web_map_width();
  const height = core._quillo_web_map_height();
  const distinct = core._quillo_web_distinct_count();
  const at = core._quillo_web_map_entries() >> 1;
  return {
    width,
    height,
    distinct,
    entries: core.HEAPU16.slice(at, at + width * height),
    patterns: copyOut(core._quillo_web_map_patterns(), distinct * 8),
    inks: colour ? copyOut(core._quillo_web_map_inks(), distinct * 16) : null,
  };
}
