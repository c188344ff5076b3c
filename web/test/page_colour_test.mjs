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
import { readPalettePng } from './png.mjs';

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

  test('a click on a picture in colour says why it is left as it is, and changes nothing', async () => {
    await openInColour(screens.zx, 'zx', { unique: false });
    const before = (await drive.download('#save-packed')).bytes;
    await drive.page.$eval('#picture-frame', (frame) => frame.scrollIntoView({ block: 'center' }));
    const box = await (await drive.page.$('#picture-frame')).boundingBox();
    await drive.page.mouse.click(box.x + 10, box.y + 10);
    await drive.settle();
    assert.match(await drive.text('#status'), /^Pixels of a picture read in colour are left as they are/);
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
