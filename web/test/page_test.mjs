// The page in a real browser (Debian's chromium, headless): each kind of
// file in, the downloads compared byte for byte with what the built
// `quillo` writes for the same file and options.
//
//   ctest --preset web -R web.page
// which sets, in the environment:
//   QUILLO_PAGE      the built page (build-web/page)
//   QUILLO           the built quillo command
//   QUILLO_CORPUS    real tile sources (tests/corpus), each tried
//   QUILLO_ROUTINES  the Z80 routines as the release ships them (decoder/z80)
//   QUILLO_ARTEFACTS where the screenshots go
//   QUILLO_PUPPETEER puppeteer-core's folder (.cache/web-test/node_modules/puppeteer-core)
//   CHROMIUM         the browser (default /usr/bin/chromium)
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { greyPng } from './png.mjs';
import { classCounts, needs, quilloPack as packWith, runQuillo as runWith } from './quillo_command.mjs';
import { serveFolder } from './static_server.mjs';

const pageDir = process.env.QUILLO_PAGE;
const quillo = process.env.QUILLO;
const corpusDir = process.env.QUILLO_CORPUS;
const routinesDir = process.env.QUILLO_ROUTINES;
const artefacts = process.env.QUILLO_ARTEFACTS;
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const puppeteerDir = process.env.QUILLO_PUPPETEER;
needs(`the built page (${pageDir}/index.html)`, pageDir && fs.existsSync(path.join(pageDir, 'index.html')));
needs(`the quillo command (${quillo})`, quillo && fs.existsSync(quillo));
needs(`chromium (${chromium})`, fs.existsSync(chromium));
needs(`puppeteer-core (${puppeteerDir}; .ci/install-packages puts it there)`,
  puppeteerDir && fs.existsSync(path.join(puppeteerDir, 'package.json')));
const { default: puppeteer } = await import(path.join(puppeteerDir, 'lib/esm/puppeteer/puppeteer-core.js'));

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quillo-page-'));
const corpus = fs.readdirSync(corpusDir).filter((name) => /\.(asm|z80)$/.test(name)).sort()
  .map((name) => path.join(corpusDir, name));
const runQuillo = (args, file) => runWith(quillo, args, file);
const quilloPack = (file, options) => packWith(quillo, file, options);

let server;
let browser;
let page;
let downloads;
const outside = [];

before(async () => {
  server = await serveFolder(pageDir);
  // No timeouts of puppeteer's own: a slow machine is waited for.
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    timeout: 0,
    protocolTimeout: 0,
    // Chromium's sandbox refuses to start as root, which is how CI runs.
    args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
  });
  downloads = await startDownloads(browser, path.join(work, 'downloads'));
  page = await browser.newPage();
  page.setDefaultTimeout(0);
  page.on('request', (request) => {
    const url = request.url();
    if (!url.startsWith(server.origin) && !url.startsWith('blob:') && !url.startsWith('data:')) outside.push(url);
  });
  page.on('pageerror', (error) => outside.push(`page error: ${error.message}`));
  await page.setViewport({ width: 1280, height: 900 });
  await page.goto(`${server.origin}/index.html`);
  await page.waitForSelector('body[data-ready="true"]');
});

after(async () => {
  await browser?.close();
  await server?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// Files the page downloads land in `folder` under their own ids. Nothing
// here waits on the clock for the page: a download is awaited through the
// browser's own events for as long as it takes, ctest's timeout bounding
// the whole run.
//
// The one rule of time is Chromium's: a frame's downloads past the tenth
// that start within a second of the first of them are dropped without an
// event (a guard against pages that flood the disk). The test keeps to it
// as Chromium counts, so that the eleventh of a quick burst waits out the
// rest of that second; a slow machine never waits.
const BURST = { downloads: 10, milliseconds: 1000 };

async function startDownloads(browser, folder) {
  fs.mkdirSync(folder, { recursive: true });
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: folder, eventsEnabled: true });
  const names = new Map();
  let next = null;
  let burst = { count: 0, began: 0 };
  session.on('Browser.downloadWillBegin', (event) => {
    names.set(event.guid, event.suggestedFilename);
    // Chromium's clock for the burst started no later than this.
    if (burst.count++ === 0) burst.began = performance.now();
  });
  session.on('Browser.downloadProgress', (event) => {
    if (event.state !== 'completed' && event.state !== 'canceled') return;
    next?.({ guid: event.guid, state: event.state });
    next = null;
  });
  return {
    async take(start) {
      if (burst.count >= BURST.downloads) {
        const rest = burst.began + BURST.milliseconds + 1 - performance.now();
        if (rest > 0) await new Promise((resolve) => setTimeout(resolve, rest));
        burst = { count: 0, began: 0 };
      }
      const done = new Promise((resolve) => { next = resolve; });
      await start();
      const { guid, state } = await done;
      assert.equal(state, 'completed', names.get(guid));
      const file = path.join(folder, guid);
      const bytes = fs.readFileSync(file);
      fs.rmSync(file);
      return { name: names.get(guid), bytes };
    },
  };
}

async function openFile(file) {
  const reads = await page.evaluate(() => Number(document.body.dataset.reads || 0));
  const input = await page.$('#file');
  await input.uploadFile(file);
  await page.waitForFunction((count) => Number(document.body.dataset.reads || 0) > count, {}, reads);
}

async function setOption(selector, value) {
  if (selector === '#syntax' || selector === '#from') {
    await page.select(selector, value);
  } else {
    await page.$eval(selector, (element, text) => {
      element.value = text;
      element.dispatchEvent(new Event('change'));
    }, value);
  }
}

// A button pressed from the keyboard, as a user without a mouse would.
async function press(selector) {
  await page.focus(selector);
  await page.keyboard.press('Enter');
}

// Every choice back to the command's defaults, so that each test starts
// from them whatever the one before it chose.
async function defaults() {
  await setOption('#syntax', 'gnu');
  await setOption('#from', '');
  for (const id of ['#label', '#index', '#block', '#columns']) await setOption(id, '');
  if (await page.$eval('#invert', (box) => box.checked)) await page.click('#invert');
}

async function downloadPacked() {
  return downloads.take(() => press('#save-packed'));
}

async function shownCounts() {
  return page.$$eval('[data-class]', (cells) =>
    Object.fromEntries(cells.map((cell) => [cell.dataset.class, Number(cell.textContent)])));
}

async function message() {
  return page.$eval('#message', (element) => (element.hidden ? '' : element.textContent));
}

describe('the corpus', () => {
  const syntaxes = [
    { syntax: 'gnu', label: '' },
    { syntax: 'gnu', label: 'font' },
    { syntax: 'pasmo', label: 'sprites' },
    { syntax: 'spasm', label: '' },
    { syntax: 'c', label: 'tiles_data' },
  ];
  for (const file of corpus) {
    test(path.basename(file), async () => {
      await defaults();
      await openFile(file);
      assert.equal(await message(), '');
      const expected = quilloPack(file);
      assert.deepEqual(await shownCounts(), classCounts(expected.stderr));
      for (const options of syntaxes) {
        await setOption('#syntax', options.syntax);
        await setOption('#label', options.label);
        const download = await downloadPacked();
        assert.ok(download.bytes.equals(quilloPack(file, options).stdout),
          `${options.syntax} ${options.label}: the download differs from quillo pack's output`);
      }
    });
  }
});

describe('each kind of file', () => {
  const sample = corpus[0];
  const made = (verb, name) => {
    const file = path.join(work, name);
    execFileSync(quillo, [verb, sample, '-o', file, '-f', '-q']);
    return file;
  };
  const kinds = [
    { kind: 'binary tiles', file: () => made('bin', 'tiles.bin') },
    { kind: 'packed source', file: () => made('pack', 'packed.z80') },
    { kind: 'tile source', file: () => made('source', 'source.z80') },
  ];
  for (const { kind, file } of kinds) {
    test(kind, async () => {
      const input = file();
      await defaults();
      await openFile(input);
      assert.equal(await message(), '');
      assert.ok((await downloadPacked()).bytes.equals(quilloPack(input).stdout));
    });
  }

  test('the binary download gives the tiles back', async () => {
    await defaults();
    await openFile(sample);
    const download = await downloads.take(() => press('#save-bin'));
    assert.ok(download.bytes.equals(runQuillo(['bin'], sample).stdout));
  });
});

test('the Z80 routines download as the release ships them', async () => {
  const links = await page.$$eval('#routines a[download]', (all) => all.map((link) => link.getAttribute('href')));
  assert.ok(links.some((href) => href.endsWith('decode_tiles.asm')), links.join(' '));
  for (const href of links) {
    const download = await downloads.take(() => press(`#routines a[href="${href}"]`));
    const shipped = path.join(routinesDir, path.basename(href));
    assert.ok(download.bytes.equals(fs.readFileSync(shipped)), href);
  }
});

describe('a bad file', () => {
  // A sprite sheet of 2x2 tiles: a checkerboard and a frame.
  const sheet = greyPng(16, 16, (x, y) => (x < 8 ? (x + y) % 2 === 0 : x === 8 || y === 0));
  const bad = [
    { name: 'narrow.png', bytes: greyPng(30, 16, (x) => x % 3 === 0) },
    { name: 'cut.png', bytes: sheet.subarray(0, 60) },
    { name: 'not-a-picture.png', bytes: Buffer.concat([sheet.subarray(0, 8), Buffer.from('no chunks here')]) },
  ];
  for (const { name, bytes } of bad) {
    test(`${name}: the command's message, and the rest as it was`, async () => {
      await defaults();
      await openFile(corpus[0]);
      const packedBefore = await page.$eval('#packed-text', (element) => element.textContent);
      const countsBefore = await shownCounts();
      const file = path.join(work, name);
      fs.writeFileSync(file, bytes);
      const expected = runQuillo(['pack'], file);
      assert.equal(expected.status, 1, expected.stderr);
      await openFile(file);
      assert.equal(await message(), expected.stderr.trim());
      assert.equal(await page.$eval('#packed-text', (element) => element.textContent), packedBefore);
      assert.deepEqual(await shownCounts(), countsBefore);
      // The file still shown is the one the next choice packs.
      await setOption('#syntax', 'z80asm');
      assert.equal(await message(), '');
      assert.ok((await downloadPacked()).bytes.equals(quilloPack(corpus[0], { syntax: 'z80asm' }).stdout));
    });
  }

  test('a good picture after it clears the message', async () => {
    await defaults();
    const file = path.join(work, 'sheet.png');
    fs.writeFileSync(file, sheet);
    await openFile(file);
    assert.equal(await message(), '');
    assert.ok((await downloadPacked()).bytes.equals(quilloPack(file).stdout));
  });
});

describe('pictures', () => {
  // Four 16x16 sprites side by side, light ink on dark: the block order and
  // the ink rule each change the tiles.
  const sprites = greyPng(64, 16, (x, y) => !((x >> 4) === y % 4 || (x + 2 * y) % 7 === 0));
  const file = path.join(work, 'sprites.png');

  test('ink and block order as the command takes them', async () => {
    await defaults();
    fs.writeFileSync(file, sprites);
    await openFile(file);
    await page.click('#invert');
    await setOption('#block', '16x16');
    await page.waitForFunction(() => document.getElementById('message').hidden);
    assert.ok((await downloadPacked()).bytes.equals(quilloPack(file, { invert: true, block: '16x16' }).stdout));
    assert.deepEqual(await shownCounts(), classCounts(quilloPack(file, { invert: true, block: '16x16' }).stderr));
  });

  test('the sheet download is what quillo png draws', async () => {
    await defaults();
    fs.writeFileSync(file, sprites);
    await openFile(file);
    await setOption('#columns', '3');
    const download = await downloads.take(() => press('#save-png'));
    assert.ok(download.bytes.equals(runQuillo(['png', '--columns', '3'], file).stdout));
  });
});

describe('the page itself', () => {
  test('loads nothing from outside its folder', () => {
    assert.deepEqual(outside, []);
  });

  test('reads at 320 and at 1920 pixels wide', async () => {
    await defaults();
    await openFile(corpus[0]);
    fs.mkdirSync(artefacts, { recursive: true });
    for (const width of [320, 1280, 1920]) {
      // The page draws the tiles again for the new width, and says so.
      const draws = await page.evaluate(() => Number(document.body.dataset.draws));
      await page.setViewport({ width, height: 1000 });
      await page.waitForFunction((count) => Number(document.body.dataset.draws) > count, {}, draws);
      // Nothing wider than the window, so nothing to scroll sideways for.
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      assert.ok(overflow <= 0, `${overflow} pixels wider than a ${width}-pixel window`);
      await page.screenshot({ path: path.join(artefacts, `page-${width}.png`), fullPage: true });
    }
    await page.setViewport({ width: 1280, height: 900 });
  });

  test('opened from disk, it asks for quillo.wasm where the browser will not read it, then works', async () => {
    const fromDisk = await browser.newPage();
    fromDisk.setDefaultTimeout(0);
    try {
      await fromDisk.goto(`file://${path.resolve(pageDir, 'index.html')}`);
      await fromDisk.waitForSelector('#wasm-missing:not([hidden])');
      await (await fromDisk.$('#wasm-file')).uploadFile(path.join(pageDir, 'quillo.wasm'));
      await fromDisk.waitForSelector('body[data-ready="true"]');
      await (await fromDisk.$('#file')).uploadFile(corpus[0]);
      await fromDisk.waitForSelector('body[data-reads="1"]');
      const text = await fromDisk.$eval('#packed-text', (element) => element.textContent);
      assert.equal(text, quilloPack(corpus[0]).stdout.toString());
    } finally {
      await fromDisk.close();
    }
  });

  test('a file dropped anywhere on the page is read as one opened', async () => {
    await defaults();
    const file = corpus[corpus.length - 1];
    const reads = await page.evaluate(() => Number(document.body.dataset.reads || 0));
    await page.evaluate((name, bytes) => {
      const dropped = new DataTransfer();
      dropped.items.add(new File([new Uint8Array(bytes)], name));
      document.querySelector('h1').dispatchEvent(new DragEvent('drop', { dataTransfer: dropped, bubbles: true }));
    }, path.basename(file), [...fs.readFileSync(file)]);
    await page.waitForFunction((count) => Number(document.body.dataset.reads || 0) > count, {}, reads);
    assert.equal(await page.$eval('#file-name', (element) => element.textContent), path.basename(file));
    assert.ok((await downloadPacked()).bytes.equals(quilloPack(file).stdout));
  });

  test('the syntax can be chosen from the keyboard', async () => {
    await defaults();
    await openFile(corpus[0]);
    await page.focus('#syntax');
    await page.keyboard.press('ArrowDown');
    await page.waitForFunction(() => document.getElementById('syntax').value !== 'gnu');
    const syntax = await page.$eval('#syntax', (element) => element.value);
    const download = await downloadPacked();
    assert.ok(download.bytes.equals(quilloPack(corpus[0], { syntax }).stdout));
  });
});

describe('a first file that grows the core\'s memory', () => {
  for (const mebibytes of [16, 64]) {
    test(`${mebibytes} MiB, in a page of its own`, async () => {
      const fresh = await browser.newPage();
      try {
        fresh.setDefaultTimeout(0);
        await fresh.goto(`${server.origin}/index.html`);
        await fresh.waitForSelector('body[data-ready="true"]');
        const tile = Array.from({ length: 8 }, (_, row) => ` .db %${((row * 37 + 11) & 0xff).toString(2).padStart(8, '0')}\r\n`);
        const rest = (1 << 20) - tile.join('').length;
        const comment = (size) => `;${'-'.repeat(size - 3)}\r\n`;
        const block = [...tile, ...Array(Math.floor(rest / 1024)).fill(comment(1024)), comment(rest % 1024)].join('');
        const file = path.join(work, `first-${mebibytes}.z80`);
        fs.writeFileSync(file, block.repeat(mebibytes));
        await (await fresh.$('#file')).uploadFile(file);
        await fresh.waitForSelector('body[data-reads="1"]');
        assert.equal(await fresh.$eval('#message', (element) => (element.hidden ? '' : element.textContent)), '');
        assert.equal(await fresh.$eval('#packed-text', (element) => element.textContent),
          quilloPack(file).stdout.toString());
      } finally {
        await fresh.close();
      }
    });
  }
});
