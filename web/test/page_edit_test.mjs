// The page's views in a real browser: a picture as it is laid out, pixels
// toggled by a click or from the keyboard, and what follows (each tile's
// class and bits, the totals, every download) held against the built
// `quillo` run on the picture as edited; the threshold slider; the copy to
// the clipboard.
//
//   ctest --preset web -R web.page_edit
// (the environment: browser.mjs).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { corpus, driver, launch, openPage, quilloPack, runQuillo, workFolder } from './browser.mjs';
import { greyLevelsPng, greyPng } from './png.mjs';
import { classCounts } from './quillo_command.mjs';

const work = workFolder('page-edit');
let site;
let drive;

before(async () => {
  site = await launch(work);
  drive = driver(await openPage(site), site.downloads);
});

after(async () => {
  await site?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

const write = (name, bytes) => {
  const file = path.join(work, name);
  fs.writeFileSync(file, bytes);
  return file;
};

// Two 16x16 sprites side by side: with --block 16x16 their tiles are taken
// sprite by sprite, so that the picture's layout and the tile order differ.
const ink = (x, y) => (x * 7 + y * 3) % 5 === 0 || y === (x >> 1) % 16;
const sprites = (flipped = []) => greyPng(32, 16, (x, y) => ink(x, y) !== flipped.some(([fx, fy]) => fx === x && fy === y));

// Clicks pixel (x, y) of the picture view, as drawn at the zoom shown.
async function clickPicture(x, y) {
  const point = await drive.page.$eval('#picture-frame', (frame, px, py) => {
    frame.scrollIntoView({ block: 'center' });
    const zoom = Number(document.getElementById('zoom').value);
    const box = frame.getBoundingClientRect();
    return { x: box.left + frame.clientLeft + px * zoom + zoom / 2 - frame.scrollLeft,
      y: box.top + frame.clientTop + py * zoom + zoom / 2 - frame.scrollTop };
  }, x, y);
  await drive.page.mouse.click(point.x, point.y);
  await drive.settle();
}

// Clicks pixel (column, row) of tile `tile` in the tiles view, its cells
// laid out as views.js lays them: 8 x zoom pixels a tile, cells
// max(8 x zoom, 48) + 12 wide and 8 x zoom + 46 high, the tile 6 pixels in
// and 16 down, as many cells a row as the frame holds.
async function clickTile(tile, row, column) {
  const point = await drive.page.$eval('#tiles-frame', (frame, t, r, c) => {
    frame.scrollIntoView({ block: 'center' });
    const zoom = Number(document.getElementById('zoom').value);
    const cell = { width: Math.max(8 * zoom, 48) + 12, height: 8 * zoom + 46 };
    const columns = Math.floor(frame.clientWidth / cell.width);
    const box = frame.getBoundingClientRect();
    return {
      x: box.left + frame.clientLeft + (t % columns) * cell.width + 6 + c * zoom + zoom / 2,
      y: box.top + frame.clientTop + Math.floor(t / columns) * cell.height + 16 + r * zoom + zoom / 2,
    };
  }, tile, row, column);
  await drive.page.mouse.click(point.x, point.y);
  await drive.settle();
}

// Everything the page shows and hands over for the picture, against the
// command on `file` (the picture as edited, written out) with `block`.
async function agreesWith(file, block) {
  const expected = quilloPack(file, { block });
  assert.equal(await drive.text('#report'), expected.stderr);
  assert.deepEqual(await drive.counts(), classCounts(expected.stderr));
  assert.ok((await drive.download('#save-packed')).bytes.equals(expected.stdout), 'packed');
  assert.ok((await drive.download('#save-bin')).bytes.equals(runQuillo(['bin', '--block', block], file).stdout), 'bin');
  // The picture as it is laid out, in quillo png's own form: its tiles in
  // reading order, as many a row as it is wide.
  const picture = await drive.download('#save-picture');
  assert.ok(picture.bytes.equals(runQuillo(['png', '--columns', '4'], file).stdout), 'picture');
}

describe('toggling pixels', () => {
  test('a click in the picture toggles that pixel: the tile\'s class, the totals and every download follow', async () => {
    await drive.defaults();
    await drive.openFile(write('sprites.png', sprites()));
    await drive.setOption('#block', '16x16');
    assert.equal(await drive.page.$eval('#picture-view', (view) => view.hidden), false);
    // Pixel (20, 3) lies in the second sprite's first tile: tile 4.
    await clickPicture(20, 3);
    const edited = write('edited.png', sprites([[20, 3]]));
    await agreesWith(edited, '16x16');
    const tile = runQuillo(['bin', '--block', '16x16'], edited).stdout.subarray(4 * 8, 5 * 8);
    const alone = quilloPack(write('tile4.bin', tile)).stderr;
    const tileClass = Object.entries(classCounts(alone)).find(([, count]) => count === 1)[0];
    assert.match(await drive.text('#status'), new RegExp(`^Tile 4 was .*; now ${tileClass}, \\d+ bits\\. `));
    assert.match(await drive.text('#point'), new RegExp(`^Tile 4, row 3, column 4: .*The tile is ${tileClass}`));
  });

  test('with each tile once and a map, an edited picture packs with the map of its cells', async () => {
    await drive.defaults();
    await drive.openFile(write('sprites.png', sprites()));
    await drive.setOption('#block', '16x16');
    await drive.setChecked('#unique', true);
    await clickPicture(20, 3);
    const edited = write('edited.png', sprites([[20, 3]]));
    const expected = runQuillo(['pack', '--block', '16x16', '--unique'], edited);
    assert.ok((await drive.download('#save-packed')).bytes.equals(expected.stdout));
    assert.equal(await drive.text('#report'), expected.stderr);
    // The count of distinct tiles, and the picture by the map, follow.
    assert.match(await drive.text('#map-note'), new RegExp(`^${/^(\d+) tiles/.exec(expected.stderr)[1]} distinct tiles of 8 cells`));
    await drive.setOption('#drawn', 'map');
    await drive.setOption('#zoom', '1');
    for (const [x, y] of [[20, 3], [21, 3], [0, 0], [31, 15], [5, 9], [17, 12]]) {
      const rgb = await drive.page.$eval('#picture-canvas', (canvas, px, py) => {
        const ratio = window.devicePixelRatio || 1;
        return [...canvas.getContext('2d').getImageData(Math.floor((px + 0.5) * ratio), Math.floor((py + 0.5) * ratio),
          1, 1).data.slice(0, 3)];
      }, x, y);
      const inked = ink(x, y) !== (x === 20 && y === 3);
      assert.deepEqual(rgb, inked ? [0, 0, 0] : [255, 255, 255], `the map's pixel ${x}, ${y}`);
    }
    await drive.setOption('#zoom', '4');
  });

  test('the keyboard moves a cursor over the picture and Space toggles there', async () => {
    await drive.defaults();
    await drive.openFile(write('sprites.png', sprites()));
    await drive.setOption('#block', '16x16');
    await drive.page.focus('#picture-frame');
    // The first key puts the cursor on the first pixel; then two right,
    // one down, and Space.
    for (const key of ['ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowDown', ' ']) await drive.page.keyboard.press(key);
    await drive.settle();
    await agreesWith(write('edited.png', sprites([[2, 1]])), '16x16');
  });

  test('toggled twice, a pixel is as it was, and so is everything else', async () => {
    await drive.defaults();
    const file = write('sprites.png', sprites());
    await drive.openFile(file);
    await clickPicture(9, 9);
    await clickPicture(9, 9);
    const expected = quilloPack(file);
    assert.equal(await drive.text('#report'), expected.stderr);
    assert.ok((await drive.download('#save-packed')).bytes.equals(expected.stdout));
  });

  test('a click in the tiles view toggles a pixel of tiles read from any form', async () => {
    await drive.defaults();
    const file = corpus[0];
    await drive.openFile(file);
    await clickTile(3, 2, 5);
    const tiles = runQuillo(['bin'], file).stdout;
    tiles[3 * 8 + 2] ^= 0x80 >> 5;
    const edited = write('edited.bin', tiles);
    assert.ok((await drive.download('#save-packed')).bytes.equals(quilloPack(edited).stdout));
    assert.ok((await drive.download('#save-bin')).bytes.equals(tiles));
    assert.deepEqual(await drive.counts(), classCounts(quilloPack(edited).stderr));
  });

  test('reading the file another way drops the edits, and says so', async () => {
    await drive.defaults();
    const file = write('sprites.png', sprites());
    await drive.openFile(file);
    await clickPicture(1, 1);
    await drive.setInvert(true);
    assert.match(await drive.text('#status'), /^The file is read again: the edits of 1 tile are dropped\. sprites\.png: /);
    assert.ok((await drive.download('#save-packed')).bytes.equals(quilloPack(file, { invert: true }).stdout));
  });
});

describe('the threshold', () => {
  // Grey levels across the picture: where ink ends moves with the threshold.
  const levels = greyLevelsPng(64, 8, (x, y) => (x * 4 + y * 3) % 256);

  test('the slider reads the picture again as it moves, as quillo --threshold reads it', async () => {
    await drive.defaults();
    const file = write('levels.png', levels);
    await drive.openFile(file);
    for (const percent of ['30', '70', '50']) {
      const draws = await drive.page.evaluate(() => Number(document.body.dataset.draws));
      await drive.setOption('#threshold', percent);
      assert.equal(await drive.text('#threshold-value'), `${percent}%`);
      assert.equal(await drive.message(), '');
      assert.ok(await drive.page.evaluate(() => Number(document.body.dataset.draws)) > draws, 'drawn again');
      const expected = runQuillo(['pack', '--syntax', 'gnu', '--threshold', percent], file);
      assert.equal(await drive.text('#report'), expected.stderr, percent);
      assert.ok((await drive.download('#save-packed')).bytes.equals(expected.stdout), percent);
    }
  });
});

test('the packed source is copied to the clipboard whole', async () => {
  await site.browser.defaultBrowserContext().overridePermissions(site.server.origin,
    ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  await drive.defaults();
  const file = corpus[0];
  await drive.openFile(file);
  await drive.press('#copy-packed');
  await drive.page.waitForFunction(() => document.getElementById('status').textContent.includes('clipboard'));
  assert.equal(await drive.text('#status'), 'The packed source is on the clipboard.');
  const copied = await drive.page.evaluate(() => navigator.clipboard.readText());
  assert.equal(copied, quilloPack(file).stdout.toString());
});

test('no error on the page, and nothing loaded from outside its folder', () => {
  assert.deepEqual(site.outside, []);
});
