// The page's core in a worker of its own, so that reading, packing and
// drawing even the largest file never holds up the page.
//
// The build puts quillo.js, the core's glue, where the marker below stands,
// and the page starts the worker from this function's own text: a page
// opened from disk may start a worker from nothing else.
//
// The page says what it wants shown (a "want"): a file, how it is read,
// the tiles edited since, how they are packed and drawn, with a key for the
// inputs of each step. The worker runs only the steps whose key changed,
// answers after each, and takes the newest want between steps, so that a
// slider dragged across its range costs one run, not one a step.
'use strict';

function quilloWorker() {
  // @QUILLO_JS@

  // @WORKER_BYTES@

  // Files go into the core's memory a piece at a time.
  const PIECE = 1 << 20;
  // The largest input the core is asked to make room for.
  const MOST = 2 ** 31 - 1;

  let core = null;
  let wanted = null;
  let working = false;
  // The key of what each step last did, and of what the core's input holds.
  let done = {};
  let held = null;
  // The tiles as read, and as edited since, with each tile's class and code
  // length; the tiles that differ from the ones read.
  let have = null;

  const post = (message, transfer = []) => self.postMessage(message, transfer);

  // Runs quillo with `args` on what the input holds: its exit status, and
  // its main output in pieces (`parts`) and each other output's by its
  // place on the command line's list (`outputs`, the main one first), or
  // its message.
  function run(args) {
    const outputs = [[]];
    core.quilloOutput = (place, view) => {
      while (outputs.length <= place) outputs.push([]);
      outputs[place].push(view.slice());
    };
    const encoded = new TextEncoder().encode(args.map((arg) => `${arg}\0`).join(''));
    const pointer = core._malloc(encoded.length);
    // The memory may have grown: its view is taken after every allocation.
    core.HEAPU8.set(encoded, pointer);
    const status = core._quillo_web_run(pointer, encoded.length);
    core._free(pointer);
    if (status !== 0) return { status, error: core.UTF8ToString(core._quillo_web_error()) };
    const named = new Map();
    for (let place = 0, name; (name = core._quillo_web_output_name(place)) !== 0; ++place) {
      named.set(core.UTF8ToString(name), outputs[place] || []);
    }
    return { status, parts: outputs[0], named };
  }

  function copyOut(pointer, size) {
    return core.HEAPU8.slice(pointer, pointer + size);
  }

  // Puts `fill`'s bytes in the core's input unless it holds them already
  // (`key`); `size` bytes, filled by pieces. The core's message when its
  // memory cannot grow to them, else null.
  async function hold(key, size, fill) {
    if (held === key) return null;
    held = null;
    // The core's memory ends at 2 GiB, and a size past it would not reach
    // the core whole: its own word for what it cannot hold.
    if (size > MOST) return 'quillo: Out of memory';
    const pointer = core._quillo_web_input(size);
    if (pointer === 0 && size > 0) return core.UTF8ToString(core._quillo_web_error());
    await fill((bytes, at) => core.HEAPU8.set(bytes, pointer + at));
    held = key;
    return null;
  }

  // The user's file; a message when it cannot be held, or the browser
  // cannot read it (it was moved or changed since it was given, say).
  async function holdFile(job) {
    const file = job.file.blob;
    try {
      return await hold(`file ${job.file.id}`, file.size, async (put) => {
        for (let at = 0; at < file.size; at += PIECE) {
          put(new Uint8Array(await file.slice(at, at + PIECE).arrayBuffer()), at);
        }
      });
    } catch (error) {
      held = null;
      return `quillo: ${job.name}: the browser could not read the file (${error.message})`;
    }
  }

  function holdBytes(key, bytes) {
    return hold(key, bytes.length, async (put) => put(bytes, 0));
  }

  // `status` is the command's: 2 for a usage error (an option refused).
  function refuse(step, job, error, status = 1) {
    post({ type: 'refused', step, status, key: job.keys[step], fileId: job.file.id, message: error, fault: fault() });
    return false;
  }

  // ---- the steps: each returns false when the core refused it ----

  async function read(job) {
    if (done.read === job.keys.read) return true;
    const unread = await holdFile(job);
    if (unread) return refuse('read', job, unread);
    const result = run(['bin', ...job.readArgs, '--', job.name]);
    if (result.status !== 0) return refuse('read', job, result.error, result.status);
    const layoutAt = core._quillo_web_layout() >> 2;
    const [width, height, blockWidth, blockHeight] = core.HEAPU32.slice(layoutAt, layoutAt + 4);
    const tiles = tilesRead(result);
    have = {
      ...tiles,
      read: tiles,
      original: tiles.tiles,
      tiles: tiles.tiles.slice(),
      layout: width ? { width, height, blockWidth, blockHeight } : null,
      differing: new Set(),
    };
    done = { read: job.keys.read, tiles: `${job.keys.read} unedited` };
    const shown = { tiles: have.tiles.slice(), classes: have.classes.slice(), bits: have.bits.slice() };
    post({ type: 'tiles', key: job.keys.read, fileId: job.file.id, name: job.name, layout: have.layout, ...shown,
      bytes: have.colour ? have.bytes : null, colour: have.colour, map: have.map },
    [shown.tiles.buffer, shown.classes.buffer, shown.bits.buffer]);
    return true;
  }

  // What a bin run read: its bytes, the tiles' rows (in colour the colours
  // follow them), each tile's class and code length, and its colours and
  // map.
  function tilesRead(result) {
    const bytes = joined(result.parts);
    const count = core._quillo_web_tile_count();
    const colour = colours(count);
    return {
      bytes,
      tiles: bytes.slice(0, count * 8),
      classes: copyOut(core._quillo_web_classes(), count),
      bits: copyOut(core._quillo_web_tile_bits(), count),
      colour,
      map: map(colour),
    };
  }

  // A picture in colour edited: each tile the page lists takes its rows
  // and colours as the page gives them, and the picture they make is drawn
  // and read again, so that every cell is as the machine's rule makes it
  // of the picture as edited, as the command reads that picture.
  async function recolour(job) {
    const { read } = have;
    const count = read.classes.length;
    const colourBytes = read.bytes.length / count - 8;
    const bytes = read.bytes.slice();
    for (const [tile, record] of job.edits) {
      bytes.set(record.subarray(0, 8), tile * 8);
      bytes.set(record.subarray(8), count * 8 + tile * colourBytes);
    }
    let tiles = read;
    if (job.edits.length > 0) {
      const drawn = drawPicture(job, bytes);
      if (drawn.error) return refuse('tiles', job, drawn.error);
      const full = await holdBytes(`edited ${job.keys.tiles}`, joined(drawn.parts));
      if (full) return refuse('tiles', job, full);
      const result = run(['bin', '--from', 'png', ...job.blockArgs, ...job.colourArgs, '--', job.name]);
      if (result.status !== 0) return refuse('tiles', job, result.error, result.status);
      tiles = tilesRead(result);
    }
    Object.assign(have, tiles, { tiles: tiles.tiles.slice(), differing: new Set(job.edits.map(([tile]) => tile)) });
    done = { read: done.read, tiles: job.keys.tiles };
    post({ type: 'recoloured', key: job.keys.tiles, ...tiles });
    return true;
  }

  // The tiles take the rows the page gives them (a tile it no longer
  // lists takes back its rows as read); their classes and code lengths are
  // the core's, as for any tiles it reads.
  async function edit(job) {
    if (done.tiles === job.keys.tiles) return true;
    if (have.colour) return recolour(job);
    const rowsOf = new Map(job.edits);
    for (const tile of have.differing) {
      if (!rowsOf.has(tile)) rowsOf.set(tile, have.original.subarray(tile * 8, tile * 8 + 8));
    }
    const changed = [];
    for (const [tile, rows] of rowsOf) {
      const at = tile * 8;
      if (have.tiles.subarray(at, at + 8).every((row, index) => row === rows[index])) continue;
      have.tiles.set(rows, at);
      changed.push(tile);
      const same = have.original.subarray(at, at + 8).every((row, index) => row === rows[index]);
      if (same) have.differing.delete(tile); else have.differing.add(tile);
    }
    if (changed.length > 0 && !(await cost(job, changed))) return false;
    done = { read: done.read, tiles: job.keys.tiles };
    return true;
  }

  async function cost(job, changed) {
    const bytes = new Uint8Array(changed.length * 8);
    changed.forEach((tile, index) => bytes.set(have.tiles.subarray(tile * 8, tile * 8 + 8), index * 8));
    const full = await holdBytes(`changed ${job.keys.tiles}`, bytes);
    if (full) return refuse('tiles', job, full);
    const result = run(['bin', '--from', 'bin', '--', job.name]);
    if (result.status !== 0) return refuse('tiles', job, result.error, result.status);
    const classes = copyOut(core._quillo_web_classes(), changed.length);
    const bits = copyOut(core._quillo_web_tile_bits(), changed.length);
    changed.forEach((tile, index) => {
      have.classes[tile] = classes[index];
      have.bits[tile] = bits[index];
    });
    post({ type: 'costs', key: job.keys.tiles, changed, classes, bits, map: await remap(job) });
    return true;
  }

  // The map of the tiles as edited, as pack --unique makes it of them as
  // binary tiles: its entries in the order the tiles were taken.
  async function remap(job) {
    if (await holdBytes(`tiles ${job.keys.tiles}`, have.tiles)) return null;
    if (run(['bin', '--from', 'bin', '--', job.name]).status !== 0) return null;
    return { ...map(null), order: 'tiles' };
  }

  // Tiles as edited go back through the core as binary tiles; tiles as read
  // are packed from the file itself, so that the report is the command's
  // for that file.
  async function pack(job) {
    if (done.pack === job.keys.pack) return true;
    let args;
    if (have.differing.size > 0 && have.layout && job.packArgs.includes('--unique')) {
      // A map is of a picture's cells: the picture as edited is packed as
      // saved, read back by its blocks.
      const saved = drawPicture(job);
      if (saved.error) return refuse('pack', job, saved.error, 1);
      const full = await holdBytes(`picture png ${job.keys.tiles}`, joined(saved.parts));
      if (full) return refuse('pack', job, full);
      args = ['pack', '--from', 'png', ...job.blockArgs, ...job.colourArgs, ...job.packArgs, '--', job.name];
    } else if (have.differing.size > 0) {
      const full = await holdBytes(`tiles ${job.keys.tiles}`, tileBytes());
      if (full) return refuse('pack', job, full);
      args = ['pack', '--from', 'bin', ...job.colourArgs, ...job.packArgs, '--', job.name];
    } else {
      const unread = await holdFile(job);
      if (unread) return refuse('pack', job, unread);
      args = ['pack', ...job.readArgs, ...job.packArgs, '--', job.name];
    }
    const result = run(args);
    if (result.status !== 0) return refuse('pack', job, result.error, result.status);
    const { data, extras } = job.packFiles;
    const blobOf = (parts, binary) => new Blob(parts, { type: binary ? 'application/octet-stream' : 'text/plain' });
    post({
      type: 'packed',
      key: job.keys.pack,
      blob: blobOf(result.parts, data.binary),
      // Each other file by the name the command line gave it.
      extras: extras.map((extra) => ({ id: extra.id, blob: blobOf(namedOutput(result, extra.name), extra.binary) })),
      binary: data.binary,
      ...(data.binary ? { preview: '', lines: 0, previewLines: 0 } : preview(result.parts)),
      report: core.UTF8ToString(core._quillo_web_report()),
      counts: [0, 1, 2, 3, 4].map((tileClass) => core._quillo_web_class_count(tileClass)),
    });
    done.pack = job.keys.pack;
    return true;
  }

  // The pieces of the output the command line gave `name`: the page names
  // each file it asks for, so that one missing is the core's fault.
  function namedOutput(result, name) {
    if (!result.named.has(name)) throw new Error(`no output named ${name}`);
    return result.named.get(name);
  }

  async function sheet(job) {
    if (done.sheet === job.keys.sheet) return true;
    const full = await holdBytes(`tiles ${job.keys.tiles}`, tileBytes());
    if (full) return refuse('sheet', job, full) || true;
    const result = run(['png', '--from', 'bin', ...job.colourArgs, ...job.sheetArgs, '--', job.name]);
    // The sheet and the picture stand apart: either may fail and the other not.
    if (result.status !== 0) return refuse('sheet', job, result.error, result.status) || true;
    post({ type: 'sheet', key: job.keys.sheet, blob: new Blob(result.parts, { type: 'image/png' }) });
    done.sheet = job.keys.sheet;
    return true;
  }

  // A picture is its tiles in reading order, as many a row as it is wide.
  async function picture(job) {
    if (!have.layout || done.picture === job.keys.tiles) return true;
    const { width, height } = have.layout;
    const result = drawPicture(job);
    if (result.error) return refuse('picture', job, result.error, 1) || true;
    post({ type: 'picture', key: job.keys.tiles, width, height, blob: new Blob(result.parts, { type: 'image/png' }) });
    done.picture = job.keys.tiles;
    return true;
  }

  // The picture as quillo png draws its tiles in reading order, as many a
  // row as it is wide: its pieces, or why it cannot be drawn. Its
  // arguments are the page's, not the user's: said so.
  function drawPicture(job, tiles = tileBytes()) {
    const bytes = readingOrder(tiles, have.layout, have.tiles.length / 8);
    const pointer = core._quillo_web_input(bytes.length);
    if (pointer === 0 && bytes.length > 0) return { error: core.UTF8ToString(core._quillo_web_error()) };
    core.HEAPU8.set(bytes, pointer);
    held = null;
    const result = run(['png', '--from', 'bin', ...job.colourArgs, '--columns', String(have.layout.width / 8), '--',
      job.name]);
    return result.status === 0 ? result : { error: `Save picture is off: ${result.error}` };
  }

  // The tiles as binary tiles: their rows, then in colour their colours.
  const tileBytes = () => (have.colour ? have.bytes : have.tiles);

  // ---- the work, want by want ----

  // One turn of the worker's loop, for a newer want to come in.
  const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 0));

  async function workThrough(job) {
    for (const step of [read, edit, pack, sheet, picture]) {
      if (!(await step(job))) break;
      await nextTurn();
      if (wanted) return false;
    }
    return true;
  }

  async function work() {
    working = true;
    while (wanted && core) {
      const job = wanted;
      wanted = null;
      try {
        if (await workThrough(job)) post({ type: 'done', generation: job.generation });
      } catch (error) {
        // The core itself broke (a fault of its own, not the file's: the
        // file's faults are refusals): nothing it holds can be trusted now.
        core = null;
        post({ type: 'broken', message: String(error && error.message ? error.message : error) });
      }
    }
    working = false;
  }

  // Served, the glue fetches quillo.wasm from `wasmUrl`; from disk the user
  // hands it over (`wasmFile`).
  async function start(message) {
    const options = { locateFile: () => message.wasmUrl };
    try {
      if (message.wasmFile) options.wasmBinary = await message.wasmFile.arrayBuffer();
      core = await createQuillo(options);
    } catch (error) {
      post({ type: 'not-started', picked: Boolean(message.wasmFile), name: message.name, detail: String(error) });
      return;
    }
    post({ type: 'started' });
    if (!working) work();
  }

  self.onmessage = (event) => {
    const message = event.data;
    if (message.type === 'start') start(message);
    if (message.type === 'want') {
      wanted = message.job;
      if (!working) work();
    }
  };
}
