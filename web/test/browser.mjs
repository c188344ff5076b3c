// What the page's browser tests share: the built page served on the
// loopback address, Debian's chromium driven headless by puppeteer-core,
// downloads taken as a user's would land on disk, and a page driven as a
// user would drive it.
//
// Nothing here waits on the clock for the page: each step waits for the
// page's own signals (data-ready once the core runs, data-busy while it
// works for the form shown, data-reads for each file answered, data-draws
// for each drawing) or the browser's events, for as long as they take,
// ctest's timeout bounding the whole run.
//
// The environment (ctest sets it; see web/CMakeLists.txt):
//   QUILLO_PAGE      the built page (build-web/page)
//   QUILLO           the built quillo command
//   QUILLO_CORPUS    real tile sources (tests/corpus)
//   QUILLO_ROUTINES  the Z80 routines as the release ships them (decoder/z80)
//   QUILLO_ARTEFACTS where screenshots and figures go
//   QUILLO_PUPPETEER puppeteer-core's folder (.cache/web-test/node_modules/puppeteer-core)
//   CHROMIUM         the browser (default /usr/bin/chromium)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { needs, quilloPack as packWith, runQuillo as runWith } from './quillo_command.mjs';
import { serveFolder } from './static_server.mjs';

export const env = {
  page: process.env.QUILLO_PAGE,
  quillo: process.env.QUILLO,
  corpus: process.env.QUILLO_CORPUS,
  routines: process.env.QUILLO_ROUTINES,
  artefacts: process.env.QUILLO_ARTEFACTS,
  chromium: process.env.CHROMIUM || '/usr/bin/chromium',
  puppeteer: process.env.QUILLO_PUPPETEER,
};
needs(`the built page (${env.page}/index.html)`, env.page && fs.existsSync(path.join(env.page, 'index.html')));
needs(`the quillo command (${env.quillo})`, env.quillo && fs.existsSync(env.quillo));
needs(`chromium (${env.chromium})`, fs.existsSync(env.chromium));
needs(`puppeteer-core (${env.puppeteer}; .ci/install-packages puts it there)`,
  env.puppeteer && fs.existsSync(path.join(env.puppeteer, 'package.json')));
const { default: puppeteer } = await import(path.join(env.puppeteer, 'lib/esm/puppeteer/puppeteer-core.js'));

export const corpus = fs.readdirSync(env.corpus).filter((name) => /\.(asm|z80)$/.test(name)).sort()
  .map((name) => path.join(env.corpus, name));
export const runQuillo = (args, file) => runWith(env.quillo, args, file);
export const quilloPack = (file, options) => packWith(env.quillo, file, options);

// A folder of the test's own, gone at the end.
export function workFolder(name) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `quillo-${name}-`));
}

// The browser, the page's server, and the downloads of every page.
export async function launch(work) {
  const server = await serveFolder(env.page);
  // No timeouts of puppeteer's own: a slow machine is waited for.
  const browser = await puppeteer.launch({
    executablePath: env.chromium,
    headless: true,
    timeout: 0,
    protocolTimeout: 0,
    // Chromium's sandbox refuses to start as root, which is how CI runs.
    args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
  });
  const downloads = await startDownloads(browser, path.join(work, 'downloads'));
  return {
    browser,
    server,
    downloads,
    async close() {
      await browser.close();
      await server.close();
    },
  };
}

// Files the page downloads land in `folder` under their own ids.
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
  const allow = (browserContextId) => session.send('Browser.setDownloadBehavior',
    { behavior: 'allowAndName', downloadPath: folder, eventsEnabled: true, browserContextId });
  await allow(undefined);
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
    // Downloads of a browser context made later land there too.
    allow: (context) => allow(context.id),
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

// A page of `site` (launch's answer) at `url`, its errors and every
// request that leaves the page's folder kept in `site.outside`.
export async function openPage(site, { url = `${site.server.origin}/index.html`, width = 1280, height = 900,
  context = site.browser, ready = true } = {}) {
  const page = await context.newPage();
  page.setDefaultTimeout(0);
  site.outside ??= [];
  page.on('request', (request) => {
    const address = request.url();
    const own = address.startsWith(site.server.origin) || address.startsWith(`file://${path.resolve(env.page)}`);
    if (!own && !address.startsWith('blob:') && !address.startsWith('data:')) site.outside.push(address);
  });
  page.on('pageerror', (error) => site.outside.push(`page error: ${error.message}`));
  await page.setViewport({ width, height });
  await page.goto(url);
  if (ready) await page.waitForSelector('body[data-ready="true"]');
  return page;
}

// A page driven as a user would: files given, options set, buttons
// pressed from the keyboard, each answer waited for.
export function driver(page, downloads) {
  const reads = () => page.evaluate(() => Number(document.body.dataset.reads || 0));
  const settle = () => page.waitForFunction(() => document.body.dataset.busy === 'false');
  const drive = {
    page,
    settle,
    async openFile(file) {
      const before = await reads();
      await (await page.$('#file')).uploadFile(file);
      await page.waitForFunction((count) => Number(document.body.dataset.reads || 0) > count, {}, before);
      await settle();
    },
    // Drops `files` ({name, bytes}) on the page's heading.
    async drop(files) {
      const before = await reads();
      await page.evaluate((given) => {
        const dropped = new DataTransfer();
        for (const { name, bytes } of given) dropped.items.add(new File([new Uint8Array(bytes)], name));
        document.querySelector('h1').dispatchEvent(new DragEvent('drop', { dataTransfer: dropped, bubbles: true }));
      }, files.map(({ name, bytes }) => ({ name, bytes: [...bytes] })));
      await page.waitForFunction((count) => Number(document.body.dataset.reads || 0) > count, {}, before);
      await settle();
    },
    async setOption(selector, value) {
      if (await page.$eval(selector, (element) => element.tagName === 'SELECT')) {
        await page.select(selector, value);
      } else {
        await page.$eval(selector, (element, text) => {
          element.value = text;
          element.dispatchEvent(new Event(element.type === 'range' ? 'input' : 'change'));
        }, value);
      }
      await settle();
    },
    async setInvert(on) {
      if (await page.$eval('#invert', (box) => box.checked) !== on) await page.click('#invert');
      await settle();
    },
    // A box checked or not, as a click would leave it, shown or not.
    async setChecked(selector, on) {
      await page.$eval(selector, (box, checked) => {
        if (box.checked === checked) return;
        box.checked = checked;
        box.dispatchEvent(new Event('change'));
      }, on);
      await settle();
    },
    setHeader: (on) => drive.setChecked('#header', on),
    // Every choice back to the command's defaults, so that each test starts
    // from them whatever the one before it chose.
    async defaults() {
      await drive.setOption('#syntax', 'gnu');
      await drive.setOption('#from', '');
      await drive.setOption('#threshold', '50');
      for (const id of ['#label', '#index', '#block', '#spacing', '#margin', '#columns']) await drive.setOption(id, '');
      await drive.setInvert(false);
      await drive.setOption('#colour', '');
      for (const id of ['#header', '#unique']) await drive.setChecked(id, false);
    },
    // A button pressed from the keyboard, as a user without a mouse would;
    // it must be on for what the form shows.
    async press(selector) {
      await settle();
      const off = await page.$eval(selector, (button) => (button.disabled ? document.querySelector(
        button.closest('#packed') ? '#packed-why' : '#tiles-why').textContent || 'off' : ''));
      assert.equal(off, '', `${selector} is off`);
      await page.focus(selector);
      await page.keyboard.press('Enter');
    },
    download: (selector) => downloads.take(() => drive.press(selector)),
    message: () => page.$eval('#message', (element) => (element.hidden ? '' : element.textContent)),
    text: (selector) => page.$eval(selector, (element) => element.textContent),
    disabled: (selector) => page.$eval(selector, (element) => element.disabled),
    async counts() {
      return page.$$eval('[data-class]', (cells) =>
        Object.fromEntries(cells.map((cell) => [cell.dataset.class, Number(cell.textContent)])));
    },
  };
  return drive;
}

// Colours as the browser computes them: every piece of text against what
// lies behind it, the borders of inputs against theirs, and the colours
// the tiles view draws its words in against its paper.
export async function contrasts(page) {
  return page.evaluate(() => {
    const canvas = document.createElement('canvas').getContext('2d');
    const rgb = (colour) => {
      canvas.fillStyle = '#000';
      canvas.fillStyle = colour;
      canvas.fillRect(0, 0, 1, 1);
      return [...canvas.getImageData(0, 0, 1, 1).data];
    };
    const lum = ([r, g, b]) => [r, g, b].map((c) => c / 255)
      .map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4))
      .reduce((sum, c, i) => sum + c * [0.2126, 0.7152, 0.0722][i], 0);
    const ratio = (a, b) => {
      const [high, low] = [lum(rgb(a)), lum(rgb(b))].sort((x, y) => y - x);
      return (high + 0.05) / (low + 0.05);
    };
    const behind = (element) => {
      for (let at = element; at; at = at.parentElement) {
        const colour = getComputedStyle(at).backgroundColor;
        if (colour !== 'rgba(0, 0, 0, 0)' && colour !== 'transparent') return colour;
      }
      return getComputedStyle(document.documentElement).getPropertyValue('--paper');
    };
    const low = [];
    const visible = (element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden';
    for (const element of document.querySelectorAll('body *')) {
      if (!visible(element) || element.matches(':disabled')) continue;
      const text = [...element.childNodes].some((node) => node.nodeType === 3 && node.textContent.trim());
      const style = getComputedStyle(element);
      if (text && ratio(style.color, behind(element)) < 4.5) low.push(`text of ${element.outerHTML.slice(0, 60)}`);
      if (element.matches('input[type=text], input[type=number], select')
          && ratio(style.borderTopColor, behind(element.parentElement)) < 3) low.push(`border of #${element.id}`);
    }
    const root = getComputedStyle(document.documentElement);
    for (const name of ['--ink', '--muted', '--c0', '--c1', '--c2', '--c3', '--c4']) {
      if (ratio(root.getPropertyValue(name), root.getPropertyValue('--paper')) < 4.5) low.push(`canvas ${name}`);
    }
    return low;
  });
}
