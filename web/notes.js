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

  return { point, cost, map, labels };
})();
