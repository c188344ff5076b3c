// What the page says in words of the tiles shown: the live region's and
// the hints' sentences, made from the core's answers.
'use strict';

const quilloNotes = (() => {
  const { CLASS_NAMES } = quilloViews;

  // The pixel at `place` of the tiles shown, and its tile's cost.
  function point(shown, place) {
    const ink = shown.tiles[place.tile * 8 + place.row] & (0x80 >> place.column) ? 'ink' : 'paper';
    return `Tile ${place.tile}, row ${place.row}, column ${place.column}: ${ink}. `
      + `The tile is ${CLASS_NAMES[shown.classes[place.tile]]}, ${shown.bits[place.tile]} bits.`;
  }

  // A tile's cost before a toggle (`was`: its class and bits) and after.
  function cost(tile, was, tileClass, bits) {
    return `Tile ${tile} was ${CLASS_NAMES[was.tileClass]}, ${was.bits} bits;`
      + ` now ${CLASS_NAMES[tileClass]}, ${bits} bits. `;
  }

  // How many distinct tiles the cells hold (the core's map), and with
  // --unique (`unique`) what pack makes of them.
  function map(shown, unique) {
    const { map: held, classes } = shown;
    const cells = `${classes.length} ${classes.length === 1 ? 'cell' : 'cells'}`;
    if (held.width === 0) return `More distinct tiles among the ${cells} than a map names (65536).`;
    return `${held.distinct} distinct tiles of ${cells}`
      + (unique ? ': each is packed once, and the map names one for each cell.' : '.');
  }

  // What the two views show, for those who cannot see them: the tiles and
  // the count of each class, and the picture as it is drawn (`drawn`).
  function labels(shown, drawn) {
    const tally = CLASS_NAMES.map(() => 0);
    for (const tileClass of shown.classes) tally[tileClass] += 1;
    const counts = CLASS_NAMES.map((name, index) => `${tally[index]} ${name}`);
    const { layout } = shown;
    return {
      tiles: `${shown.classes.length} tiles: ${counts.join(', ')}`,
      picture: layout && `The picture, ${layout.width} by ${layout.height} pixels, ${quilloViews.DRAWN[drawn]}`,
    };
  }

  // Why a pixel of a picture in colour cannot be toggled: its row's ink
  // and paper are one colour, so that it would not change; else nothing.
  function untoggled(shown, place) {
    const inks = shown.colour && shown.colour.inks;
    const at = place.tile * 16 + place.row * 2;
    if (!inks || inks[at] !== inks[at + 1]) return '';
    const where = shown.bytes.length / shown.classes.length === 16 ? 'row' : 'cell';
    return `Tile ${place.tile}, row ${place.row} is all one colour: its ink is its paper, so the pixel would not`
      + ` change. The machine's rule gives a ${where} two colours only where it has two: draw the second in a paint`
      + ' program.';
  }

  // A tile of a picture in colour as the page edits it: its 8 rows, then
  // its colour bytes (bin --colour's, after all the rows).
  function record(shown, tile) {
    const count = shown.classes.length;
    const colourBytes = shown.bytes.length / count - 8;
    const bytes = new Uint8Array(8 + colourBytes);
    bytes.set(shown.tiles.subarray(tile * 8, tile * 8 + 8));
    bytes.set(shown.bytes.subarray(count * 8 + tile * colourBytes, count * 8 + (tile + 1) * colourBytes), 8);
    return bytes;
  }

  // The packed section as the core's answer fills it.
  function packed(answer) {
    const $ = (id) => document.getElementById(id);
    $('packed').hidden = false;
    $('report').textContent = answer.report;
    document.querySelectorAll('[data-class]').forEach((cell) => {
      cell.textContent = String(answer.counts[CLASS_NAMES.indexOf(cell.dataset.class)]);
    });
    $('packed-text').textContent = answer.preview;
    $('packed-text').hidden = answer.binary;
    $('packed-note').textContent = answer.binary ? `The packed bytes alone, ${answer.blob.size} bytes: download them.`
      : answer.lines > answer.previewLines
        ? `The first ${answer.previewLines} of its ${answer.lines} lines; download it for the rest.` : '';
  }

  return { point, cost, map, labels, untoggled, record, packed };
})();
