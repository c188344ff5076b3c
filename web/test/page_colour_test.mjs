// The page with pictures in a machine's colours, in a real browser: every
// download against the built `quillo` with --colour and --unique, the
// picture drawn in the core's colours and by its map, a colour refusal
// with its place marked, and the page as people read it.
//
//   ctest --preset web -R web.page_colour
// (the environment: browser.mjs).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { contrasts, driver, env, launch, openPage, runQuillo, workFolder } from './browser.mjs';
import { readPalettePng, rgbPng } from './png.mjs';

const work = workFolder('page-colour');
const examples = path.join(env.corpus, '..', '..', 'examples');
const screens = { zx: path.join(examples, 'zx-spectrum', 'screen.png'), msx: path.join(examples, 'msx', 'screen.png') };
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

// `file` read in `machine`'s colours, each tile once with a map.
async function openInColour(file, machine, { unique = true } = {}) {
  await drive.defaults();
  await drive.setOption('#colour', machine);
  await drive.setChecked('#unique', unique);
  await drive.openFile(file);
  assert.equal(await drive.message(), '');
}

// What quillo writes with `args` on `file`: its main output and the files
// named by `names` (each name an argument of `args`).
function written(args, file, names = []) {
  const made = path.join(work, 'made');
  fs.mkdirSync(made, { recursive: true });
  const result = runQuillo([...args.map((arg) => (names.includes(arg) ? path.join(made, arg) : arg)), '-f', '-o',
    path.join(made, 'main')], file);
  assert.equal(result.status, 0, result.stderr);
  return Object.fromEntries(['main', ...names].map((name) => [name, fs.readFileSync(path.join(made, name))]));
}

describe('the example screens in colour', () => {
  for (const [machine, file] of Object.entries(screens)) {
    test(`${machine}: every download is the command's, and the counts its`, async () => {
      await openInColour(file, machine);
      const colour = ['--colour', machine];
      await drive.setOption('#label', 'screen');
      const packed = written(['pack', ...colour, '--unique', '--label', 'screen'], file);
      assert.ok((await drive.download('#save-packed')).bytes.equals(packed.main), 'the packed source');
      const cases = [['#save-bin', ['bin', ...colour]], ['#save-png', ['png', ...colour, '--unique']],
        ['#save-picture', ['png', ...colour, '--columns', '32']]];
      for (const [button, args] of cases) {
        assert.ok((await drive.download(button)).bytes.equals(runQuillo(args, file).stdout), args.join(' '));
      }
      const report = runQuillo(['pack', ...colour, '--unique'], file).stderr;
      assert.equal(await drive.text('#map-note'),
        `${/^(\d+) tiles/.exec(report)[1]} distinct tiles of 768 cells: each is packed once, and the map names one`
        + ' for each cell.');
      assert.match(await drive.page.$eval('#picture-canvas', (canvas) => canvas.getAttribute('aria-label')),
        /in its colours$/);
    });
  }

  test('the bytes alone, with the colours and the map each a file of their own, and a C header', async () => {
    await openInColour(screens.msx, 'msx');
    const base = 'screen.packed';
    await drive.setOption('#syntax', 'bin');
    const names = [`${base}.colours`, `${base}.map`];
    const bytes = written(['pack', '--colour', 'msx', '--unique', '--syntax', 'bin', '--colours-out', names[0],
      '--map-out', names[1]], screens.msx, names);
    for (const [button, name] of [['#save-packed', 'main'], ['#save-colours', names[0]], ['#save-map', names[1]]]) {
      const download = await drive.download(button);
      assert.equal(download.name, name === 'main' ? `${base}.bin` : name);
      assert.ok(download.bytes.equals(bytes[name]), name);
    }
    await drive.setOption('#syntax', 'c');
    await drive.setChecked('#header', true);
    const c = written(['pack', '--colour', 'msx', '--unique', '--syntax', 'c', '--header', `${base}.h`], screens.msx,
      [`${base}.h`]);
    assert.ok((await drive.download('#save-packed')).bytes.equals(c.main));
    assert.ok((await drive.download('#save-header')).bytes.equals(c[`${base}.h`]));
  });
});

describe('the picture drawn', () => {
  // The colour of picture pixel (x, y) as the canvas shows it, at zoom 1,
  // where the whole picture is in view.
  const shown = (x, y) => drive.page.$eval('#picture-canvas', (canvas, px, py) => {
    const ratio = window.devicePixelRatio || 1;
    const pixel = canvas.getContext('2d').getImageData(Math.floor((px + 0.5) * ratio), Math.floor((py + 0.5) * ratio),
      1, 1).data;
    return [...pixel.slice(0, 3)];
  }, x, y);

  test('in the core\'s colours and by the map, pixel for pixel as quillo png --colour draws it', async () => {
    await openInColour(screens.zx, 'zx');
    await drive.setOption('#zoom', '1');
    const drawn = readPalettePng(runQuillo(['png', '--colour', 'zx', '--columns', '32'], screens.zx).stdout);
    const points = [[0, 0], [13, 9], [100, 37], [200, 150], [255, 191], [31, 180]];
    for (const how of ['colour', 'map']) {
      await drive.setOption('#drawn', how);
      for (const [x, y] of points) {
        assert.deepEqual(await shown(x, y), drawn.palette[drawn.indices[y * drawn.width + x]], `${how} ${x}, ${y}`);
      }
    }
    // The class tint is still there: ink black, the paper tinted.
    await drive.setOption('#drawn', 'cost');
    const tinted = await Promise.all(points.map(([x, y]) => shown(x, y)));
    assert.ok(tinted.every((rgb) => rgb.join() === '0,0,0' || rgb.some((value) => value < 255 && value > 0)));
    assert.notDeepEqual(tinted, await Promise.all(points.map(([x, y]) => drawn.palette[drawn.indices[y * 256 + x]])));
  });

});

// A click on a picture in colour: the pixel takes the other colour of its
// cell (the Spectrum's) or row (the MSX's), and everything follows, as the
// command reads the picture as edited.
describe('pixels toggled in colour', () => {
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

  // The first pixel, in reading order, of a cell (or MSX row) of `count`
  // colours, and the other colour of its two.
  function pixelOf(drawn, machine, count) {
    const high = machine === 'msx' ? 1 : 8;
    for (let top = 0; top < drawn.height; top += high) {
      for (let left = 0; left < drawn.width; left += 8) {
        const colours = new Set();
        for (let y = top; y < top + high; ++y) {
          for (let x = left; x < left + 8; ++x) colours.add(drawn.indices[y * drawn.width + x]);
        }
        if (colours.size !== count) continue;
        const here = drawn.indices[top * drawn.width + left];
        return { x: left, y: top, other: [...colours].find((colour) => colour !== here) ?? here };
      }
    }
    return null;
  }

  for (const [machine, file] of Object.entries(screens)) {
    test(`${machine}: the pixel takes its other colour, and every download follows`, async () => {
      await openInColour(file, machine);
      const drawn = readPalettePng(runQuillo(['png', '--colour', machine, '--columns', '32'], file).stdout);
      const { x, y, other } = pixelOf(drawn, machine, 2);
      await clickPicture(x, y);
      const indices = drawn.indices.slice();
      indices[y * drawn.width + x] = other;
      const edited = path.join(work, `edited-${machine}.png`);
      fs.writeFileSync(edited, rgbPng(drawn.width, drawn.height, (px, py) => drawn.palette[indices[py * drawn.width + px]]));
      const colour = ['--colour', machine];
      const expected = runQuillo(['pack', ...colour, '--unique'], edited);
      assert.equal(await drive.text('#report'), expected.stderr);
      assert.ok((await drive.download('#save-packed')).bytes.equals(expected.stdout), 'packed');
      assert.ok((await drive.download('#save-bin')).bytes.equals(runQuillo(['bin', ...colour], edited).stdout), 'bin');
      assert.ok((await drive.download('#save-picture')).bytes
        .equals(runQuillo(['png', ...colour, '--columns', '32'], edited).stdout), 'picture');
      assert.match(await drive.text('#status'), /^Tile \d+ was .*; now .*, \d+ bits\. /);
    });
  }

  test('a pixel of a cell of one colour: why it stays as it is, and nothing changes', async () => {
    await openInColour(screens.zx, 'zx');
    const drawn = readPalettePng(runQuillo(['png', '--colour', 'zx', '--columns', '32'], screens.zx).stdout);
    const before = (await drive.download('#save-packed')).bytes;
    const { x, y } = pixelOf(drawn, 'zx', 1);
    await clickPicture(x + 3, y + 2);
    assert.match(await drive.text('#status'), /is all one colour: its ink is its paper, so the pixel would not change/);
    assert.ok((await drive.download('#save-packed')).bytes.equals(before));
  });
});

describe('a colour refusal', () => {
  test('the command\'s message, the cell outlined, and every download off until it is read as it can be', async () => {
    await openInColour(screens.msx, 'msx');
    const faults = await drive.page.evaluate(() => Number(document.body.dataset.faults || 0));
    await drive.setOption('#colour', 'zx');
    const refused = runQuillo(['bin', '--colour', 'zx'], screens.msx);
    assert.equal(refused.status, 1);
    assert.equal(await drive.message(), refused.stderr.trim());
    await drive.page.waitForFunction((count) => Number(document.body.dataset.faults) > count, {}, faults);
    assert.equal(await drive.text('#fault-caption'),
      'Where quillo stops: the 8x8 cell at x 8, y 0 of the file, outlined, with the pixels around it.');
    assert.equal(await drive.page.$eval('#fault-canvas', (canvas) => canvas.getAttribute('role')), 'img');
    for (const id of ['#save-packed', '#save-bin', '#save-png', '#save-picture', '#copy-packed']) {
      assert.ok(await drive.disabled(id), `${id} is on`);
    }
    // The contrast of all that is shown now, the new controls among it.
    for (const scheme of ['light', 'dark']) {
      await drive.page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
      assert.deepEqual(await contrasts(drive.page), [], scheme);
    }
    await drive.page.emulateMediaFeatures([]);
    await drive.setOption('#colour', 'msx');
    assert.equal(await drive.message(), '');
    assert.ok(await drive.page.$eval('#fault', (figure) => figure.hidden));
    assert.ok((await drive.download('#save-packed')).bytes
      .equals(runQuillo(['pack', '--colour', 'msx', '--unique'], screens.msx).stdout));
  });
});

test('a colour picture reads at 320, 1280 and 1920 pixels wide, a screenshot of each kept', async () => {
  await openInColour(screens.zx, 'zx');
  await drive.setOption('#drawn', 'colour');
  await drive.setOption('#zoom', '2');
  fs.mkdirSync(env.artefacts, { recursive: true });
  for (const width of [320, 1280, 1920]) {
    const draws = await drive.page.evaluate(() => Number(document.body.dataset.draws));
    await drive.page.setViewport({ width, height: 1000 });
    await drive.page.waitForFunction((count) => Number(document.body.dataset.draws) > count, {}, draws);
    const overflow = await drive.page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `${overflow} pixels wider than a ${width}-pixel window`);
    await drive.page.screenshot({ path: path.join(env.artefacts, `page-colour-${width}.png`), fullPage: true });
  }
  await drive.page.setViewport({ width: 1280, height: 900 });
});

test('no error on the page, and nothing loaded from outside its folder', () => {
  assert.deepEqual(site.outside, []);
});
