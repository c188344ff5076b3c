// The page's two views of the tiles. Each is a canvas the size of what its
// frame shows, drawn for the part of the whole scrolled into it, so that a
// million tiles cost no more to show than a hundred:
//   the picture  a PNG as it is laid out: in its colours (the core's ink
//                and paper of each tile's rows; ink black on white without
//                --colour), each tile tinted by its class, or rebuilt from
//                the distinct tiles by the map (--unique);
//   the tiles    each tile large, its number above it, its class and the
//                bits its code takes below.
// A click on a pixel of either, or Space at the keyboard's cursor, toggles
// that pixel; what it then costs is the core's to say (page.js).
'use strict';

const quilloViews = (() => {
  const CLASS_NAMES = ['raw', '0-sim', '1-sim', '2-sim', '4-sim'];
  // How the picture may be drawn, as its label says it.
  const DRAWN = {
    colour: 'in its colours', cost: 'each tile tinted by its class', map: 'rebuilt by the map from its distinct tiles',
  };
  // The tiles view stops well short of the tallest a browser lays out
  // (about 33 million pixels) and says how many tiles it shows.
  const TALLEST = 16000000;
  const KEYS = {
    ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1],
  };

  const cssValue = (name) => getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  let draws = 0;

  // A frame that scrolls over a whole `size` CSS pixels large, its canvas
  // kept over the part in view and drawn by `draw(context, region)`.
  function surface(frame, draw) {
    const space = frame.querySelector('.space');
    const canvas = frame.querySelector('canvas');
    const whole = { width: 0, height: 0 };
    function paint() {
      const x = frame.scrollLeft;
      const y = frame.scrollTop;
      const width = Math.max(0, Math.min(frame.clientWidth, whole.width - x));
      const height = Math.max(0, Math.min(frame.clientHeight, whole.height - y));
      const ratio = window.devicePixelRatio || 1;
      Object.assign(canvas.style, { left: `${x}px`, top: `${y}px`, width: `${width}px`, height: `${height}px` });
      canvas.width = Math.round(width * ratio);
      canvas.height = Math.round(height * ratio);
      const context = canvas.getContext('2d');
      context.setTransform(ratio, 0, 0, ratio, -x * ratio, -y * ratio);
      context.fillStyle = cssValue('--paper');
      context.fillRect(x, y, width, height);
      if (width > 0 && height > 0) draw(context, { x, y, width, height });
      // Each drawing counted, for whoever waits for one (the browser test).
      document.body.dataset.draws = String(++draws);
    }
    frame.addEventListener('scroll', paint);
    return {
      canvas,
      paint,
      resize(width, height) {
        whole.width = width;
        whole.height = height;
        space.style.width = `${width}px`;
        space.style.height = `${height}px`;
        paint();
      },
      // The point of the whole under a pointer.
      at(event) {
        const box = frame.getBoundingClientRect();
        return {
          x: event.clientX - box.left - frame.clientLeft + frame.scrollLeft,
          y: event.clientY - box.top - frame.clientTop + frame.scrollTop,
        };
      },
      // Scrolls the least that brings a box of the whole into view.
      reveal(x, y, width, height) {
        const left = Math.min(Math.max(frame.scrollLeft, x + width - frame.clientWidth), x);
        const top = Math.min(Math.max(frame.scrollTop, y + height - frame.clientHeight), y);
        if (left !== frame.scrollLeft || top !== frame.scrollTop) frame.scrollTo(left, top);
      },
    };
  }

  // Where tile `index` stands in a picture, in tiles: blocks in reading
  // order, each block's tiles in reading order (as quillo takes them).
  function tilePlace(layout, index) {
    const across = layout.blockWidth / 8;
    const down = layout.blockHeight / 8;
    const block = Math.floor(index / (across * down));
    const within = index % (across * down);
    const blocksAcross = layout.width / layout.blockWidth;
    return {
      x: (block % blocksAcross) * across + (within % across),
      y: Math.floor(block / blocksAcross) * down + Math.floor(within / across),
    };
  }

  function tileIndex(layout, x, y) {
    const across = layout.blockWidth / 8;
    const down = layout.blockHeight / 8;
    const block = Math.floor(y / down) * (layout.width / layout.blockWidth) + Math.floor(x / across);
    return block * across * down + (y % down) * across + (x % across);
  }

  // A pixel word (R, G, B, A from the low byte) as a CSS colour.
  function cssColour(word) {
    return `rgba(${word & 255}, ${(word >>> 8) & 255}, ${(word >>> 16) & 255}, ${((word >>> 24) & 255) / 255})`;
  }

  function rgb(colour) {
    const hex = colour.replace('#', '');
    return [0, 2, 4].map((at) => parseInt(hex.slice(at, at + 2), 16));
  }

  // Each class's tint: its colour a quarter over white paper, as one
  // canvas pixel word (alpha, blue, green, red from the top byte).
  function tints() {
    return CLASS_NAMES.map((_, index) => {
      const [r, g, b] = rgb(cssValue(`--t${index}`)).map((value) => Math.round(255 - (255 - value) * 0.25));
      return (0xff << 24 | b << 16 | g << 8 | r) >>> 0;
    });
  }

  const INK = 0xff000000;
  const PAPER = 0xffffffff;
  const NO_TILE = 0xffdddddd;

  // The pixel word of row `row`, column `column` of tile `tile` of
  // `patterns`, in the machine's colours by `inks` (the core's ink and
  // paper of each row), else ink black on `paper`.
  function colourOf(patterns, inks, palette, tile, row, column, paper) {
    const set = patterns[tile * 8 + row] & (0x80 >> column);
    if (!inks) return set ? INK : paper;
    return palette[inks[tile * 16 + row * 2 + (set ? 0 : 1)]];
  }

  // What each cell of the picture draws, by how it is drawn: its tile, or
  // by the map its distinct tile; -1 for a cell past the last tile.
  function pictureSource(model) {
    const { layout, colour, map } = model;
    const palette = colour && colour.palette;
    if (model.drawn === 'map' && map && map.width > 0) {
      // A map made of edited tiles lists them in the order they were taken.
      const entryOf = map.order === 'tiles' ? (cx, cy) => map.entries[tileIndex(layout, cx, cy)]
        : (cx, cy) => map.entries[cy * map.width + cx];
      return { patterns: map.patterns, inks: map.inks, palette, tileAt: entryOf, paper: () => PAPER };
    }
    const tint = tints();
    return {
      patterns: model.tiles,
      inks: model.drawn === 'cost' ? null : colour && colour.inks,
      palette,
      tileAt: (cx, cy) => {
        const tile = tileIndex(layout, cx, cy);
        return tile < model.count ? tile : -1;
      },
      paper: (tile) => (model.drawn === 'cost' ? tint[model.classes[tile]] : PAPER),
    };
  }

  function drawPicture(context, region, model, cursor) {
    const { layout, zoom } = model;
    const x0 = Math.floor(region.x / zoom);
    const y0 = Math.floor(region.y / zoom);
    const x1 = Math.min(layout.width, Math.ceil((region.x + region.width) / zoom));
    const y1 = Math.min(layout.height, Math.ceil((region.y + region.height) / zoom));
    if (x1 <= x0 || y1 <= y0) return;
    const image = new ImageData(x1 - x0, y1 - y0);
    const pixels = new Uint32Array(image.data.buffer);
    const source = pictureSource(model);
    for (let y = y0; y < y1; ++y) {
      for (let x = x0; x < x1; ++x) {
        const tile = source.tileAt(x >> 3, y >> 3);
        pixels[(y - y0) * (x1 - x0) + (x - x0)] = tile < 0 ? NO_TILE
          : colourOf(source.patterns, source.inks, source.palette, tile, y & 7, x & 7, source.paper(tile));
      }
    }
    const scratch = new OffscreenCanvas(x1 - x0, y1 - y0);
    scratch.getContext('2d').putImageData(image, 0, 0);
    context.imageSmoothingEnabled = false;
    context.drawImage(scratch, x0 * zoom, y0 * zoom, (x1 - x0) * zoom, (y1 - y0) * zoom);
    if (zoom >= 4) drawTileGrid(context, x0, y0, x1, y1, zoom);
    if (cursor) {
      const place = tilePlace(layout, cursor.tile);
      drawCursor(context, (place.x * 8 + cursor.column) * zoom, (place.y * 8 + cursor.row) * zoom, zoom);
    }
  }

  function drawTileGrid(context, x0, y0, x1, y1, zoom) {
    context.strokeStyle = 'rgba(0, 0, 0, 0.2)';
    context.lineWidth = 1;
    context.beginPath();
    for (let x = Math.ceil(x0 / 8) * 8; x <= x1; x += 8) {
      context.moveTo(x * zoom + 0.5, y0 * zoom);
      context.lineTo(x * zoom + 0.5, y1 * zoom);
    }
    for (let y = Math.ceil(y0 / 8) * 8; y <= y1; y += 8) {
      context.moveTo(x0 * zoom, y * zoom + 0.5);
      context.lineTo(x1 * zoom, y * zoom + 0.5);
    }
    context.stroke();
  }

  function drawCursor(context, x, y, zoom) {
    context.lineWidth = 2;
    context.strokeStyle = '#fff';
    context.strokeRect(x - 2, y - 2, zoom + 4, zoom + 4);
    context.strokeStyle = cssValue('--accent');
    context.strokeRect(x - 1, y - 1, zoom + 2, zoom + 2);
  }

  // The tiles view's cells: the tile, its number above, two lines below.
  function cellOf(zoom) {
    const tile = 8 * zoom;
    return { tile, width: Math.max(tile, 48) + 12, height: tile + 46 };
  }

  function drawTiles(context, region, model, grid, cursor) {
    const { cell } = grid;
    const first = Math.floor(region.y / cell.height);
    const last = Math.min(grid.rows, Math.ceil((region.y + region.height) / cell.height));
    const ink = cssValue('--ink');
    const muted = cssValue('--muted');
    const classColours = CLASS_NAMES.map((_, index) => cssValue(`--c${index}`));
    context.font = '11px ui-monospace, monospace';
    context.textBaseline = 'top';
    for (let row = first; row < last; ++row) {
      for (let column = 0; column < grid.columns; ++column) {
        const tile = row * grid.columns + column;
        if (tile >= model.count) return;
        const x = column * cell.width + 6;
        const y = row * cell.height + 2;
        context.fillStyle = ink;
        context.fillText(String(tile), x, y);
        drawTile(context, model, tile, x, y + 14, model.zoom);
        context.fillStyle = classColours[model.classes[tile]];
        context.fillText(CLASS_NAMES[model.classes[tile]], x, y + 17 + cell.tile);
        context.fillStyle = muted;
        context.fillText(`${model.bits[tile]} bits`, x, y + 30 + cell.tile);
        if (cursor && cursor.tile === tile) {
          drawCursor(context, x + cursor.column * model.zoom, y + 14 + cursor.row * model.zoom, model.zoom);
        }
      }
    }
  }

  // White paper under every tile, whatever the colour scheme, so that ink
  // reads as it will on the screen it is drawn for; in colour, the tile's
  // own ink and paper.
  function drawTile(context, model, tile, x, y, zoom) {
    context.fillStyle = '#fff';
    context.fillRect(x, y, 8 * zoom, 8 * zoom);
    context.fillStyle = '#000';
    const inks = model.drawn !== 'cost' && model.colour && model.colour.inks;
    for (let row = 0; row < 8; ++row) {
      const bits = model.tiles[tile * 8 + row];
      for (let column = 0; column < 8; ++column) {
        const set = bits & (0x80 >> column);
        if (inks) context.fillStyle = model.css[inks[tile * 16 + row * 2 + (set ? 0 : 1)]];
        if (set || inks) context.fillRect(x + column * zoom, y + row * zoom, zoom, zoom);
      }
    }
    context.strokeStyle = cssValue('--line');
    context.lineWidth = 1;
    context.strokeRect(x - 0.5, y - 0.5, 8 * zoom + 1, 8 * zoom + 1);
  }

  // Where a pointer falls in each view: a tile's pixel, or null.
  function pictureHit(model, grid, point) {
    const x = Math.floor(point.x / model.zoom);
    const y = Math.floor(point.y / model.zoom);
    if (x < 0 || y < 0 || x >= model.layout.width || y >= model.layout.height) return null;
    const tile = tileIndex(model.layout, x >> 3, y >> 3);
    return tile < model.count ? { tile, row: y & 7, column: x & 7 } : null;
  }

  function tilesHit(model, grid, point) {
    const { cell } = grid;
    const column = Math.floor(point.x / cell.width);
    const row = Math.floor(point.y / cell.height);
    const tile = row * grid.columns + column;
    const x = Math.floor((point.x - column * cell.width - 6) / model.zoom);
    const y = Math.floor((point.y - row * cell.height - 16) / model.zoom);
    if (column >= grid.columns || tile >= model.count || x < 0 || x > 7 || y < 0 || y > 7) return null;
    return { tile, row: y, column: x };
  }

  // A key moves the cursor a pixel in that view's own layout.
  function pictureStep(model, grid, place, dx, dy) {
    const at = tilePlace(model.layout, place.tile);
    const x = Math.min(Math.max(at.x * 8 + place.column + dx, 0), model.layout.width - 1);
    const y = Math.min(Math.max(at.y * 8 + place.row + dy, 0), model.layout.height - 1);
    const tile = tileIndex(model.layout, x >> 3, y >> 3);
    return tile < model.count ? { tile, row: y & 7, column: x & 7 } : place;
  }

  function tilesStep(model, grid, place, dx, dy) {
    let { tile, row, column } = place;
    column += dx;
    row += dy;
    if (column < 0 || column > 7) [tile, column] = [tile + Math.sign(dx), (column + 8) % 8];
    if (row < 0 || row > 7) [tile, row] = [tile + Math.sign(dy) * grid.columns, (row + 8) % 8];
    return tile >= 0 && tile < model.count ? { tile, row, column } : place;
  }

  // Both views over one model; `onToggle(place)` is told of a pixel to
  // toggle, `onCursor(place)` of the keyboard's cursor moving.
  function create({ pictureFrame, tilesFrame, onToggle, onCursor }) {
    const state = { model: null, grid: null, cursor: null };
    const picture = surface(pictureFrame, (context, region) => drawPicture(context, region, state.model, state.cursor));
    const tiles = surface(tilesFrame,
      (context, region) => drawTiles(context, region, state.model, state.grid, state.cursor));

    function layOut() {
      const { model } = state;
      if (!model) return;
      if (model.layout) picture.resize(model.layout.width * model.zoom, model.layout.height * model.zoom);
      const cell = cellOf(model.zoom);
      const columns = Math.max(1, Math.min(model.count, Math.floor((tilesFrame.clientWidth || 320) / cell.width)));
      const rows = Math.ceil(model.count / columns);
      state.grid = { cell, columns, rows: Math.min(rows, Math.floor(TALLEST / cell.height)) };
      tiles.resize(columns * cell.width, Math.max(state.grid.rows * cell.height, 1));
    }

    function redraw() {
      if (!state.model) return;
      if (state.model.layout) picture.paint();
      tiles.paint();
    }

    const views = { picture, tiles, redraw, onToggle, onCursor };
    wire(state, views, pictureFrame, picture, pictureHit, pictureStep);
    wire(state, views, tilesFrame, tiles, tilesHit, tilesStep);
    return {
      // New tiles (a file read, read again): the cursor goes home.
      show(model) {
        state.model = model;
        // The palette's words as CSS colours, for the tiles view.
        if (model.colour) model.css = [...model.colour.palette].map(cssColour);
        state.cursor = null;
        layOut();
      },
      redraw,
      relayout: layOut,
      // How many of the tiles the tiles view shows.
      shownTiles: () => (state.grid ? Math.min(state.model.count, state.grid.rows * state.grid.columns) : 0),
    };
  }

  // Scrolls both views to the cursor.
  function reveal(state, views) {
    const { model, grid, cursor } = state;
    if (model.layout) {
      const at = tilePlace(model.layout, cursor.tile);
      const z = model.zoom;
      views.picture.reveal((at.x * 8 + cursor.column) * z, (at.y * 8 + cursor.row) * z, z, z);
    }
    const { cell } = grid;
    views.tiles.reveal((cursor.tile % grid.columns) * cell.width, Math.floor(cursor.tile / grid.columns) * cell.height,
      cell.width, cell.height);
  }

  // A click toggles the pixel under it; the arrow keys move the cursor (the
  // first key puts it on the first pixel) and Space or Enter toggles there.
  function wire(state, views, frame, view, hit, step) {
    view.canvas.addEventListener('click', (event) => {
      const place = state.model && hit(state.model, state.grid, view.at(event));
      if (!place) return;
      state.cursor = place;
      views.onToggle(place);
    });
    frame.addEventListener('keydown', (event) => {
      if (!state.model || state.model.count === 0) return;
      const move = KEYS[event.key];
      if (!move && event.key !== ' ' && event.key !== 'Enter') return;
      event.preventDefault();
      const first = !state.cursor;
      if (first) state.cursor = { tile: 0, row: 0, column: 0 };
      else if (move) state.cursor = step(state.model, state.grid, state.cursor, ...move);
      reveal(state, views);
      if (move || first) {
        views.redraw();
        views.onCursor(state.cursor);
      } else {
        views.onToggle(state.cursor);
      }
    });
  }

  return { create, CLASS_NAMES, DRAWN };
})();
