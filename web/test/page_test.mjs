// The page in a real browser (Debian's chromium, headless): each kind of
// file in, the downloads compared byte for byte with what the built
// `quillo` writes for the same file and options, downloads that are off
// while an option shown is refused, and the page as people read it.
//
//   ctest --preset web -R web.page$
// (the environment: browser.mjs).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { contrasts, corpus, driver, env, launch, openPage, quilloPack, runQuillo, workFolder } from './browser.mjs';
import { greyPng } from './png.mjs';
import { classCounts } from './quillo_command.mjs';

const work = workFolder('page');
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

// Bytes that pack to about their own size, the same each run.
function noise(size) {
  const blocks = Array.from({ length: Math.ceil(size / 32) }, (_, index) => createHash('sha256').update(String(index)).digest());
  return Buffer.concat(blocks).subarray(0, size);
}

const write = (name, bytes) => {
  const file = path.join(work, name);
  fs.writeFileSync(file, bytes);
  return file;
};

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
      await drive.defaults();
      await drive.openFile(file);
      assert.equal(await drive.message(), '');
      const expected = quilloPack(file);
      assert.deepEqual(await drive.counts(), classCounts(expected.stderr));
      assert.equal(await drive.text('#report'), expected.stderr);
      for (const options of syntaxes) {
        await drive.setOption('#syntax', options.syntax);
        await drive.setOption('#label', options.label);
        const download = await drive.download('#save-packed');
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
    execFileSync(env.quillo, [verb, sample, '-o', file, '-f', '-q']);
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
      await drive.defaults();
      await drive.openFile(input);
      assert.equal(await drive.message(), '');
      assert.ok((await drive.download('#save-packed')).bytes.equals(quilloPack(input).stdout));
    });
  }

  test('the binary download gives the tiles back', async () => {
    await drive.defaults();
    await drive.openFile(sample);
    const download = await drive.download('#save-bin');
    assert.ok(download.bytes.equals(runQuillo(['bin'], sample).stdout));
  });
});

test('the Z80 routines download as the release ships them', async () => {
  const links = await drive.page.$$eval('#routines a[download]', (all) => all.map((link) => link.getAttribute('href')));
  assert.ok(links.some((href) => href.endsWith('decode_tiles.asm')), links.join(' '));
  for (const href of links) {
    const download = await site.downloads.take(async () => {
      await drive.page.focus(`#routines a[href="${href}"]`);
      await drive.page.keyboard.press('Enter');
    });
    assert.ok(download.bytes.equals(fs.readFileSync(path.join(env.routines, path.basename(href)))), href);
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
      await drive.defaults();
      await drive.openFile(corpus[0]);
      const packedBefore = await drive.text('#packed-text');
      const countsBefore = await drive.counts();
      const file = write(name, bytes);
      const expected = runQuillo(['pack'], file);
      assert.equal(expected.status, 1, expected.stderr);
      await drive.openFile(file);
      assert.equal(await drive.message(), expected.stderr.trim());
      assert.equal(await drive.text('#packed-text'), packedBefore);
      assert.deepEqual(await drive.counts(), countsBefore);
      assert.equal(await drive.text('#file-name'), path.basename(corpus[0]));
      // The file still shown is the one the next choice packs.
      await drive.setOption('#syntax', 'z80asm');
      assert.equal(await drive.message(), '');
      assert.ok((await drive.download('#save-packed')).bytes.equals(quilloPack(corpus[0], { syntax: 'z80asm' }).stdout));
    });
  }

  test('a good picture after it clears the message', async () => {
    await drive.defaults();
    const file = write('sheet.png', sheet);
    await drive.openFile(file);
    assert.equal(await drive.message(), '');
    assert.ok((await drive.download('#save-packed')).bytes.equals(quilloPack(file).stdout));
  });
});

describe('pictures', () => {
  // Four 16x16 sprites side by side, light ink on dark: the block order and
  // the ink rule each change the tiles.
  const sprites = greyPng(64, 16, (x, y) => !((x >> 4) === y % 4 || (x + 2 * y) % 7 === 0));

  test('ink and block order as the command takes them', async () => {
    await drive.defaults();
    const file = write('sprites.png', sprites);
    await drive.openFile(file);
    await drive.setInvert(true);
    await drive.setOption('#block', '16x16');
    assert.equal(await drive.message(), '');
    const expected = quilloPack(file, { invert: true, block: '16x16' });
    assert.ok((await drive.download('#save-packed')).bytes.equals(expected.stdout));
    assert.deepEqual(await drive.counts(), classCounts(expected.stderr));
  });

  test('the sheet download is what quillo png draws', async () => {
    await drive.defaults();
    const file = write('sprites.png', sprites);
    await drive.openFile(file);
    await drive.setOption('#columns', '3');
    const download = await drive.download('#save-png');
    assert.ok(download.bytes.equals(runQuillo(['png', '--columns', '3'], file).stdout));
  });
});

describe('downloads that match the form', () => {
  const every = ['#save-packed', '#copy-packed', '#save-bin', '#save-png'];
  const allOff = async () => {
    for (const id of every) assert.ok(await drive.disabled(id), `${id} is on`);
    assert.match(await drive.text('#packed-why'), /off until quillo takes the options shown/);
  };

  test('a refused label turns every download off, whatever else is chosen, until it is right', async () => {
    await drive.defaults();
    const file = corpus[1];
    await drive.openFile(file);
    await drive.setOption('#syntax', 'pasmo');
    await drive.setOption('#label', '1abc');
    const refused = runQuillo(['pack', '--syntax', 'pasmo', '--label', '1abc'], file);
    assert.equal(refused.status, 2);
    assert.equal(await drive.message(), refused.stderr.split('\n')[0]);
    await allOff();
    // The syntax changes; the label is still refused.
    await drive.setOption('#syntax', 'c');
    await allOff();
    await drive.setOption('#label', 'abc');
    assert.equal(await drive.message(), '');
    const download = await drive.download('#save-packed');
    assert.equal(download.name, `${path.basename(file, path.extname(file))}.packed.h`);
    assert.ok(download.bytes.equals(quilloPack(file, { syntax: 'c', label: 'abc' }).stdout));
  });

  test('a source too long to index is not handed over without its index', async () => {
    await drive.defaults();
    const file = write('noise.bin', noise(16000));
    await drive.openFile(file);
    await drive.setOption('#syntax', 'c');
    await drive.setOption('#index', '4');
    const refused = runQuillo(['pack', '--syntax', 'c', '--index=4'], file);
    assert.equal(refused.status, 1);
    assert.equal(await drive.message(), refused.stderr.trim());
    await allOff();
    await drive.setOption('#index', '');
    assert.ok((await drive.download('#save-packed')).bytes.equals(quilloPack(file, { syntax: 'c' }).stdout));
  });

  test('names come from the user\'s file, each tag once', async () => {
    await drive.defaults();
    const packed = path.join(work, 'compress_tiles.packed.asm');
    execFileSync(env.quillo, ['pack', corpus[0], '-o', packed, '-f', '-q']);
    const art = write('art.png', greyPng(16, 8, (x, y) => (x * y) % 3 === 0));
    const sheet = write('art.sheet.png', fs.readFileSync(art));
    const cases = [
      { file: packed, button: '#save-packed', name: 'compress_tiles.packed.asm' },
      { file: packed, syntax: 'c', button: '#save-packed', name: 'compress_tiles.packed.h' },
      { file: art, button: '#save-packed', name: 'art.packed.asm' },
      { file: art, button: '#save-png', name: 'art.sheet.png' },
      { file: art, button: '#save-bin', name: 'art.bin' },
      { file: art, button: '#save-picture', name: 'art.edited.png' },
      { file: sheet, button: '#save-png', name: 'art.sheet.png' },
    ];
    for (const { file, syntax = 'gnu', button, name } of cases) {
      await drive.setOption('#syntax', syntax);
      await drive.openFile(file);
      assert.equal((await drive.download(button)).name, name, `${path.basename(file)} ${button}`);
    }
  });

  test('a sheet that cannot be drawn says so of the user\'s file, and leaves the rest on', async () => {
    await drive.defaults();
    const file = write('nothing.z80', '; no tiles in here\r\n');
    await drive.openFile(file);
    const expected = runQuillo(['png'], file);
    assert.equal(expected.status, 1);
    assert.equal(await drive.message(), expected.stderr.trim());
    assert.ok(await drive.disabled('#save-png'));
    assert.ok((await drive.download('#save-packed')).bytes.equals(quilloPack(file).stdout));
  });

  test('a picture wider than a sheet\'s row: Save picture off, saying why, and the rest on', async () => {
    await drive.defaults();
    const file = write('wide.png', greyPng(8200, 8, (x, y) => (x + y) % 5 === 0));
    await drive.openFile(file);
    assert.match(await drive.message(), /^Save picture is off: quillo: --columns takes a number from 1 to 1024, not '1025'$/);
    assert.ok(await drive.disabled('#save-picture'));
    assert.ok((await drive.download('#save-packed')).bytes.equals(quilloPack(file).stdout));
    assert.ok((await drive.download('#save-png')).bytes.equals(runQuillo(['png'], file).stdout));
  });

  test('a refused number of columns turns the downloads off too', async () => {
    await drive.defaults();
    await drive.openFile(corpus[0]);
    await drive.setOption('#columns', '0');
    assert.equal(await drive.message(), runQuillo(['png', '--columns', '0'], corpus[0]).stderr.split('\n')[0]);
    await allOff();
  });
});

// pack's files beside the main one: each named from the user's file as the
// form gives its name to the command line, and each the command's bytes.
describe('a C header, and the bytes alone with their index', () => {
  const file = corpus[1];
  const base = path.basename(file, path.extname(file));
  const made = path.join(work, 'made');
  // What quillo writes with `args`, the form's names for its files.
  const written = (args, names) => {
    fs.mkdirSync(made, { recursive: true });
    const named = args.map((arg) => (names.includes(arg) ? path.join(made, arg) : arg));
    const result = runQuillo(['pack', ...named, '-f', '-o', path.join(made, 'main')], file);
    assert.equal(result.status, 0, result.stderr);
    return Object.fromEntries(['main', ...names].map((name) => [name, fs.readFileSync(path.join(made, name))]));
  };
  const cases = [
    { syntax: 'c', label: 'art', header: true, index: '4',
      args: ['--syntax', 'c', '--label', 'art', '--index=4', '--header', `${base}.packed.h`],
      buttons: { '#save-packed': `${base}.packed.c`, '#save-header': `${base}.packed.h` } },
    { syntax: 'bin', args: ['--syntax', 'bin'], buttons: { '#save-packed': `${base}.packed.bin` } },
    { syntax: 'bin', index: '8', args: ['--syntax', 'bin', '--index=8', '--index-out', `${base}.packed.idx`],
      buttons: { '#save-packed': `${base}.packed.bin`, '#save-index': `${base}.packed.idx` } },
  ];
  for (const { syntax, label = '', header = false, index = '', args, buttons } of cases) {
    test(args.join(' '), async () => {
      await drive.defaults();
      await drive.openFile(file);
      await drive.setOption('#syntax', syntax);
      await drive.setOption('#label', label);
      await drive.setOption('#index', index);
      await drive.setHeader(header);
      assert.equal(await drive.message(), '');
      const expected = written(args, Object.values(buttons).slice(1));
      for (const [button, name] of Object.entries(buttons)) {
        const download = await drive.download(button);
        assert.equal(download.name, name);
        assert.ok(download.bytes.equals(expected[button === '#save-packed' ? 'main' : name]), `${name} differs`);
      }
      for (const other of ['#save-header', '#save-index']) {
        if (!buttons[other]) assert.ok(await drive.page.$eval(other, (button) => button.hidden), `${other} shown`);
      }
      // Bytes are for downloading: no text of them, and no copy.
      assert.equal(await drive.page.$eval('#packed-text', (element) => element.hidden), syntax === 'bin');
      assert.equal(await drive.disabled('#copy-packed'), syntax === 'bin');
    });
  }

  test('what the command refuses of them turns every download off, with its message', async () => {
    await drive.defaults();
    await drive.openFile(file);
    for (const [set, args] of [[() => drive.setHeader(true), ['--header', `${base}.packed.h`]],
      [() => drive.setOption('#label', 'art'), ['--syntax', 'bin', '--label', 'art']]]) {
      if (args[0] === '--syntax') await drive.setOption('#syntax', 'bin');
      await set();
      const refused = runQuillo(['pack', ...args], file);
      assert.equal(refused.status, 2);
      assert.equal(await drive.message(), refused.stderr.split('\n')[0]);
      for (const id of ['#save-packed', '#save-header', '#copy-packed', '#save-bin']) assert.ok(await drive.disabled(id), id);
      await drive.defaults();
    }
  });
});

describe('a sheet with gaps between its tiles and a border', () => {
  // Two tiles 1 pixel apart in a border of 2, the gaps and border white.
  const gapped = greyPng(21, 12, (x, y) => {
    const [tx, ty] = [x - 2, y - 2];
    return ty >= 0 && ty < 8 && tx >= 0 && tx !== 8 && tx < 17 && (tx * 3 + ty) % 4 === 0;
  });

  test('the command\'s hint, then the tiles read as it says', async () => {
    await drive.defaults();
    const file = write('gapped.png', gapped);
    const refused = runQuillo(['pack'], file);
    assert.match(refused.stderr, /try --spacing 1 --margin 2\)/);
    await drive.openFile(file);
    assert.equal(await drive.message(), refused.stderr.trim());
    await drive.setOption('#spacing', '1');
    await drive.setOption('#margin', '2');
    assert.equal(await drive.message(), '');
    const args = ['--spacing', '1', '--margin', '2'];
    assert.ok((await drive.download('#save-packed')).bytes.equals(runQuillo(['pack', ...args], file).stdout));
    assert.ok((await drive.download('#save-bin')).bytes.equals(runQuillo(['bin', ...args], file).stdout));
    // The picture the tiles make side by side.
    assert.deepEqual(await drive.page.$eval('#picture-canvas', (canvas) => canvas.getAttribute('aria-label')),
      'The picture, 16 by 8 pixels, each tile tinted by its class');
    assert.ok((await drive.download('#save-picture')).bytes
      .equals(runQuillo(['png', ...args, '--columns', '2'], file).stdout));
  });
});

describe('the page as people read it', () => {
  test('one paragraph beside the counts says what the classes and the ratio are', async () => {
    await drive.defaults();
    await drive.openFile(corpus[0]);
    const help = await drive.page.$eval('.classes', (box) => ({
      counts: Boolean(box.querySelector('table.counts')),
      text: box.querySelector('p').textContent,
    }));
    assert.ok(help.counts);
    for (const word of ['raw', '0-sim', '1-sim', '2-sim', '4-sim', 'ratio']) assert.ok(help.text.includes(word), word);
  });

  test('text at 4.5:1 and input borders at 3:1, in the light scheme and the dark', async () => {
    await drive.defaults();
    await drive.openFile(corpus[0]);
    for (const scheme of ['light', 'dark']) {
      await drive.page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
      assert.deepEqual(await contrasts(drive.page), [], scheme);
    }
    await drive.page.emulateMediaFeatures([]);
  });

  test('every labelled element has a role that takes a label', async () => {
    const bare = await drive.page.$$eval('[aria-label], [aria-labelledby]', (all) => all
      .filter((element) => !element.getAttribute('role') && !['INPUT', 'SELECT', 'TEXTAREA', 'BUTTON', 'A',
        'SECTION', 'FORM', 'NAV', 'MAIN', 'IMG', 'TABLE', 'FIELDSET'].includes(element.tagName))
      .map((element) => element.outerHTML.slice(0, 80)));
    assert.deepEqual(bare, []);
  });

  test('at 320 pixels the answer, good or bad, comes into view and the live region says it', async () => {
    const narrow = driver(await openPage(site, { width: 320, height: 640 }), site.downloads);
    try {
      // In view to the pixel: scrolling moves by whole pixels, and the page
      // lays text out in fractions of one.
      const inView = (selector) => narrow.page.$eval(selector, (element) => {
        const box = element.getBoundingClientRect();
        return box.top > -1 && box.bottom < window.innerHeight + 1;
      });
      await narrow.openFile(corpus[0]);
      assert.ok(await inView('#tiles-heading'));
      // The totals: the line before the class counts (a note may come first).
      const totals = quilloPack(corpus[0]).stderr.trim().split('\n').at(-2).trim();
      assert.equal(await narrow.page.$eval('#status', (element) => element.getAttribute('role')), 'status');
      assert.equal(await narrow.text('#status'), `${path.basename(corpus[0])}: ${totals}`);
      await narrow.page.evaluate(() => window.scrollTo(0, 0));
      const bad = write('short.png', greyPng(12, 8, () => true));
      await narrow.openFile(bad);
      assert.ok(await inView('#message'));
      assert.equal(await narrow.page.$eval('#message', (element) => element.getAttribute('role')), 'alert');
    } finally {
      await narrow.page.close();
    }
  });

  test('reads at 320, 1280 and 1920 pixels wide, a screenshot of each kept', async () => {
    await drive.defaults();
    // Real tiles, as a picture: a sheet quillo png draws of a corpus file.
    const sheet = path.join(work, 'images.png');
    execFileSync(env.quillo, ['png', corpus[1], '--columns', '11', '-o', sheet, '-f']);
    await drive.openFile(sheet);
    fs.mkdirSync(env.artefacts, { recursive: true });
    for (const width of [320, 1280, 1920]) {
      // The page draws the tiles again for the new width, and says so.
      const draws = await drive.page.evaluate(() => Number(document.body.dataset.draws));
      await drive.page.setViewport({ width, height: 1000 });
      await drive.page.waitForFunction((count) => Number(document.body.dataset.draws) > count, {}, draws);
      // Nothing wider than the window, so nothing to scroll sideways for.
      const overflow = await drive.page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      assert.ok(overflow <= 0, `${overflow} pixels wider than a ${width}-pixel window`);
      await drive.page.screenshot({ path: path.join(env.artefacts, `page-${width}.png`), fullPage: true });
    }
    await drive.page.setViewport({ width: 1280, height: 900 });
  });
});

describe('the page itself', () => {
  test('a file dropped anywhere on the page is read as one opened', async () => {
    await drive.defaults();
    const file = corpus[corpus.length - 1];
    await drive.drop([{ name: path.basename(file), bytes: fs.readFileSync(file) }]);
    assert.equal(await drive.text('#file-name'), path.basename(file));
    assert.equal(await drive.text('#drop-note'), '');
    assert.ok((await drive.download('#save-packed')).bytes.equals(quilloPack(file).stdout));
  });

  test('of two files dropped, the first is read and a note says so', async () => {
    await drive.defaults();
    const [first, second] = corpus;
    await drive.drop([first, second].map((file) => ({ name: path.basename(file), bytes: fs.readFileSync(file) })));
    assert.equal(await drive.text('#file-name'), path.basename(first));
    assert.match(await drive.text('#drop-note'), new RegExp(`2 files were dropped.*${path.basename(first)}`));
    assert.ok((await drive.download('#save-packed')).bytes.equals(quilloPack(first).stdout));
  });

  test('the syntax can be chosen from the keyboard', async () => {
    await drive.defaults();
    await drive.openFile(corpus[0]);
    await drive.page.focus('#syntax');
    await drive.page.keyboard.press('ArrowDown');
    await drive.settle();
    const syntax = await drive.page.$eval('#syntax', (element) => element.value);
    assert.notEqual(syntax, 'gnu');
    assert.ok((await drive.download('#save-packed')).bytes.equals(quilloPack(corpus[0], { syntax }).stdout));
  });

  test('loads nothing from outside its folder', () => {
    assert.deepEqual(site.outside, []);
  });
});
