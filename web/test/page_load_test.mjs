// The page under load in a real browser: no file lost (given before the
// core runs, served or opened from disk; a wrong quillo.wasm), first files
// that grow the core's memory, and the largest inputs quillo takes, each
// in a page of its own, with no task on the page's own thread over 200 ms
// and the renderer's memory measured. The figures go to standard output
// and to QUILLO_ARTEFACTS/figures.txt.
//
//   ctest --preset web -R web.page_load
// (the environment: browser.mjs).
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { corpus, driver, env, launch, openPage, quilloPack, runQuillo, workFolder } from './browser.mjs';
import { colourPicture, noisePicture, noiseSource, paddedSource } from './inputs.mjs';

const work = workFolder('page-load');
let site;

before(async () => {
  site = await launch(work);
});

after(async () => {
  await site?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

const figures = [];
function figure(line) {
  console.log(line);
  figures.push(line);
  fs.mkdirSync(env.artefacts, { recursive: true });
  fs.writeFileSync(path.join(env.artefacts, 'figures.txt'),
    `${os.cpus()[0].model}, ${os.cpus().length} threads, ${Math.round(os.totalmem() / 2 ** 30)} GiB\n${figures.join('\n')}\n`);
}

const sha = (bytes) => createHash('sha256').update(bytes).digest('hex');

describe('no file is lost', () => {
  test('a file given while quillo.wasm is still on its way is read once it is there', async () => {
    const wasm = site.server.hold('/quillo.wasm');
    const page = await openPage(site, { ready: false });
    try {
      const drive = driver(page, site.downloads);
      await wasm.asked;
      await (await page.$('#file')).uploadFile(corpus[0]);
      await page.waitForFunction(() => document.getElementById('status').textContent !== '');
      assert.equal(await drive.text('#status'),
        `quillo is starting; ${path.basename(corpus[0])} is read as soon as it is ready.`);
      wasm.release();
      await page.waitForSelector('body[data-reads="1"]');
      assert.ok((await drive.download('#save-packed')).bytes.equals(quilloPack(corpus[0]).stdout));
    } finally {
      await page.close();
    }
  });

  test('opened from disk: a file given first waits for quillo.wasm, a wrong one gets a plain word', async () => {
    const page = await openPage(site, { url: `file://${path.resolve(env.page, 'index.html')}`, ready: false });
    try {
      const drive = driver(page, site.downloads);
      await page.waitForSelector('#wasm-missing:not([hidden])');
      await (await page.$('#file')).uploadFile(corpus[0]);
      await page.waitForFunction(() => document.getElementById('status').textContent !== '');
      assert.equal(await drive.text('#status'),
        `${path.basename(corpus[0])} is read once quillo.wasm is given (above).`);
      await (await page.$('#wasm-file')).uploadFile(path.join(env.page, 'index.html'));
      await page.waitForFunction(() => !document.getElementById('message').hidden);
      assert.equal(await drive.message(),
        'index.html is not this page\'s quillo.wasm: pick the quillo.wasm from the page\'s own folder.');
      await (await page.$('#wasm-file')).uploadFile(path.join(env.page, 'quillo.wasm'));
      await page.waitForSelector('body[data-reads="1"]');
      assert.equal(await drive.message(), '');
      assert.ok((await drive.download('#save-packed')).bytes.equals(quilloPack(corpus[0]).stdout));
    } finally {
      await page.close();
    }
  });
});

// The longest task on the page's own thread since it was opened, in ms.
async function watchLongTasks(page) {
  await page.evaluateOnNewDocument(() => {
    window.longestTask = 0;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.longestTask = Math.max(window.longestTask, entry.duration);
    }).observe({ type: 'longtask', buffered: true });
  });
}

// A page in a browser context of its own, and so a renderer of its own:
// the one that was not there before (the largest, should Chromium start a
// spare beside it), whose peak memory is then its own.
async function ownPage() {
  const session = await site.browser.target().createCDPSession();
  const renderers = async () => (await session.send('SystemInfo.getProcessInfo')).processInfo
    .filter((process) => process.type === 'renderer').map((process) => process.id);
  const before = new Set(await renderers());
  const context = await site.browser.createBrowserContext();
  await site.downloads.allow(context);
  const page = await context.newPage();
  page.setDefaultTimeout(0);
  page.on('pageerror', (error) => (site.outside ??= []).push(`page error: ${error.message}`));
  await watchLongTasks(page);
  await page.setViewport({ width: 1280, height: 900 });
  await page.goto(`${site.server.origin}/index.html`);
  await page.waitForSelector('body[data-ready="true"]');
  // The observer is seen to see: a task of the test's own, then a clean slate.
  await page.evaluate(() => setTimeout(() => {
    const end = performance.now() + 120;
    while (performance.now() < end);
  }));
  await page.waitForFunction(() => window.longestTask >= 100);
  await page.evaluate(() => { window.longestTask = 0; });
  const pids = (await renderers()).filter((pid) => !before.has(pid));
  const peak = () => Math.max(...pids.map((pid) => {
    const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
    return Number(/VmHWM:\s+(\d+) kB/.exec(status)[1]) * 1024;
  }));
  return { page, peak, close: () => context.close() };
}

// Opens `file` in a page of its own: the seconds until the page answers,
// and its download of the packed source against quillo pack's. With
// `colour`, read in that machine's colours, each tile once with a map,
// drawn by the map too, and a pixel toggled.
async function timedOpen(file, label, colour = '') {
  const own = await ownPage();
  try {
    const drive = driver(own.page, site.downloads);
    if (colour) {
      await drive.setOption('#colour', colour);
      await drive.setChecked('#unique', true);
    }
    const start = performance.now();
    await drive.openFile(file);
    const seconds = (performance.now() - start) / 1000;
    assert.equal(await drive.message(), '');
    const expected = colour ? runQuillo(['pack', '--colour', colour, '--unique'], file) : quilloPack(file);
    assert.equal(await drive.text('#report'), expected.stderr);
    const download = await drive.download('#save-packed');
    assert.equal(download.bytes.length, expected.stdout.length);
    assert.equal(sha(download.bytes), sha(expected.stdout));
    // Both views drawn where they end, too.
    await own.page.evaluate(() => {
      for (const frame of document.querySelectorAll('.frame')) frame.scrollTo(frame.scrollWidth, frame.scrollHeight);
    });
    await drive.settle();
    if (colour) {
      await drive.setOption('#drawn', 'map');
      // Drawn again where it now shows, the canvas is under the pointer.
      const draws = await own.page.evaluate(() => {
        document.getElementById('picture-frame').scrollTo(0, 0);
        return Number(document.body.dataset.draws);
      });
      await own.page.waitForFunction((count) => Number(document.body.dataset.draws) > count, {}, draws);
      // A pixel toggled: the picture as edited is drawn and read again.
      const box = await own.page.$eval('#picture-frame', (frame) => {
        frame.scrollIntoView({ block: 'center' });
        const { left, top } = frame.getBoundingClientRect();
        return { left, top };
      });
      const costed = await own.page.evaluate(() => document.getElementById('status').textContent);
      await own.page.mouse.click(box.left + 6, box.top + 6);
      await drive.settle();
      assert.equal(await drive.message(), '');
      assert.notEqual(await own.page.evaluate(() => document.getElementById('status').textContent), costed);
    }
    const longest = await own.page.evaluate(() => window.longestTask);
    const peak = own.peak();
    figure(`${label}: ${seconds.toFixed(1)} s to the answer, renderer peak ${Math.round(peak / 2 ** 20)} MiB,`
      + ` longest task on the page's thread ${Math.round(longest)} ms`);
    assert.ok(longest <= 200, `a task of ${Math.round(longest)} ms on the page's thread`);
    return { seconds, peak };
  } finally {
    await own.close();
  }
}

test('a file larger than the core\'s memory can hold: "Out of memory", and the page as it was', async () => {
  const page = await openPage(site);
  try {
    const drive = driver(page, site.downloads);
    await drive.openFile(corpus[0]);
    // Files with holes: nothing is written, and nothing needs reading to
    // be refused. Past 4 GiB, too, where a size would wrap in 32 bits.
    for (const gibibytes of [3, 5]) {
      const file = path.join(work, `huge-${gibibytes}.bin`);
      fs.closeSync(fs.openSync(file, 'w'));
      fs.truncateSync(file, gibibytes * 2 ** 30 + 8);
      await drive.openFile(file);
      assert.equal(await drive.message(), 'quillo: Out of memory');
      assert.equal(await drive.text('#file-name'), path.basename(corpus[0]));
      fs.rmSync(file);
    }
    assert.ok((await drive.download('#save-packed')).bytes.equals(quilloPack(corpus[0]).stdout));
  } finally {
    await page.close();
  }
});

describe('first files that grow the core\'s memory', () => {
  for (const mebibytes of [16, 64]) {
    test(`${mebibytes} MiB`, async () => {
      await timedOpen(paddedSource(work, `first-${mebibytes}.z80`, mebibytes), `A first file of ${mebibytes} MiB`);
    });
  }
});

describe('the largest inputs', () => {
  test('the largest picture quillo takes, 8192x8192 pixels', async () => {
    const { peak } = await timedOpen(noisePicture(work, 'limit.png', 8192, 8192), 'An 8192x8192 picture (1048576 tiles)');
    assert.ok(peak < 1.5 * 2 ** 30, `the renderer took ${Math.round(peak / 2 ** 20)} MiB`);
  });

  test('a 4096x4096 picture in colour, by its map', async () => {
    const { peak } = await timedOpen(colourPicture(work, 'colour.png', 4096, 4096),
      'A 4096x4096 picture in colour (262144 tiles), a pixel toggled', 'zx');
    assert.ok(peak < 1.5 * 2 ** 30, `the renderer took ${Math.round(peak / 2 ** 20)} MiB`);
  });

  test('a 50 MB tile source', async () => {
    const { peak } = await timedOpen(noiseSource(work, 'large.z80', 50e6), 'A 50 MB tile source (390625 tiles)');
    assert.ok(peak < 1.5 * 2 ** 30, `the renderer took ${Math.round(peak / 2 ** 20)} MiB`);
  });
});

test('no error on the pages, and nothing loaded from outside their folder', () => {
  assert.deepEqual(site.outside ?? [], []);
});
