// The page around the core, which runs in a worker (core_worker.js): a
// file in, the tiles drawn (views.js), the packed source out. Everything
// the command would decide is the core's; this file moves files, asks and
// shows, and hands over nothing that is not what the form says.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  // Larger packed sources are for downloading, not for the clipboard.
  const COPY_LIMIT = 16 << 20;

  let worker = null;
  let started = false;
  let files = 0;
  // The file whose tiles are shown, and a file given that is not read yet:
  // each {id, blob, name}.
  let file = null;
  let offered = null;
  // The last file given, while quillo refuses it: read again when how it
  // is read changes (a gapped sheet, once --spacing says its gaps).
  let refusedFile = null;
  // The rows of each tile edited since the file was read.
  let edits = new Map();
  let editVersion = 0;
  // The last want sent to the core (or waiting for it to start), and the
  // last it has worked through.
  let job = null;
  let settled = 0;
  // The core's latest answers, each with the key of what it was made from;
  // and its refusals of the current want.
  const results = { tiles: null, packed: null, sheet: null, picture: null };
  let refusals = [];
  let keepMessage = false;
  let answersOwed = false;
  let reads = 0;
  // The tile last toggled, as it was, until the core says what it costs
  // now; and what the live region says before the next totals.
  let costing = null;
  let note = '';
  const views = quilloViews.create({
    pictureFrame: $('picture-frame'), tilesFrame: $('tiles-frame'), onToggle: toggle, onCursor: showPoint,
  });

  // Asks the core for what the form now says, about the file given last.
  function want() {
    const target = offered || file;
    if (!target) {
      job = null;
      return showState();
    }
    const { readArgs, colourArgs, blockArgs, packArgs, packFiles, sheetArgs } = quilloForm.arguments(target.name);
    const read = `${target.id} ${readArgs.join('\0')}`;
    const tiles = `${read} edit ${target === file ? editVersion : 0}`;
    const keys = { read, tiles, pack: `${tiles} ${packArgs.join('\0')}`, sheet: `${tiles} ${sheetArgs.join('\0')}` };
    job = {
      generation: (job ? job.generation : 0) + 1,
      file: { id: target.id, blob: target.blob },
      name: target.name,
      readArgs,
      colourArgs,
      blockArgs,
      packArgs,
      packFiles,
      sheetArgs,
      keys,
      edits: target === file ? [...edits] : [],
    };
    refusals = refusals.filter((refusal) => refusal.key === keys[refusal.step]);
    if (started) worker.postMessage({ type: 'want', job });
    return showState();
  }

  // A result made from what the form shows now; a refusal of it.
  const made = (kind, key) => job !== null && results[kind] !== null && results[kind].key === job.keys[key];
  const refused = () => job !== null && refusals.some((refusal) => refusal.key === job.keys[refusal.step]);
  const editable = () => job !== null && results.tiles !== null && results.tiles.key === job.keys.read;

  function onTiles(answer) {
    if (offered && answer.fileId === offered.id) {
      file = offered;
      offered = null;
      edits = new Map();
      editVersion = 0;
    }
    results.tiles = { ...answer, original: answer.tiles, tiles: answer.tiles.slice(),
      originalClasses: answer.classes, classes: answer.classes.slice(),
      originalBits: answer.bits, bits: answer.bits.slice() };
    showTiles();
  }

  function onCosts(answer) {
    const shown = results.tiles;
    if (!shown || !answer.key.startsWith(`${shown.key} edit `)) return;
    answer.changed.forEach((tile, index) => {
      if (costing && costing.tile === tile) {
        note = quilloNotes.cost(tile, costing, answer.classes[index], answer.bits[index]);
        say(note);
        costing = null;
      }
      shown.classes[tile] = answer.classes[index];
      shown.bits[tile] = answer.bits[index];
    });
    // The views hold the map shown: it takes the new one in its place.
    if (answer.map) Object.assign(shown.map, answer.map);
    views.redraw();
    showMapNote();
  }

  function onRefused(answer) {
    const given = offered && answer.fileId === offered.id;
    // Where a picture's colours break its machine's rule, the place is shown.
    if (answer.fault) quilloFault.show((given ? offered : file).blob, answer.fault);
    if (answer.step === 'read' && given) {
      // A file quillo refuses is not taken: the one shown stays.
      refusedFile = offered;
      offered = null;
      keepMessage = true;
      refusals = [];
      showMessage(answer.message);
      want();
      return;
    }
    refusals.push(answer);
    showMessage(answer.message);
    showState();
  }

  // Each file given is counted once answered, the same one again too, for
  // whoever waits for the page's answer (the browser test); the answer is
  // brought into view.
  function answered(badly) {
    if (!answersOwed) return;
    answersOwed = false;
    document.body.dataset.reads = String(++reads);
    bringIntoView(badly || $('tiles').hidden ? $('message') : $('tiles-heading'));
  }

  function onDone(answer) {
    settled = answer.generation;
    if (job && answer.generation !== job.generation) return showState();
    if (!refused() && !keepMessage) showMessage('');
    answered(refused() || keepMessage);
    if (!refused() && made('packed', 'pack')) {
      // The report's totals: its line before the class counts.
      const lines = results.packed.report.trim().split('\n');
      say(`${note}${results.tiles.name}: ${lines[lines.length - 2] || lines[0]}`);
      note = '';
    }
    return showState();
  }

  // A picture in colour edited: its tiles as the machine's rule makes them
  // of the picture as edited, read again by the core.
  function onRecoloured(answer) {
    const shown = results.tiles;
    if (!shown || !answer.key.startsWith(`${shown.key} edit `)) return;
    for (const name of ['tiles', 'classes', 'bits']) shown[name].set(answer[name]);
    shown.bytes = answer.bytes;
    Object.assign(shown.colour, answer.colour);
    Object.assign(shown.map, answer.map);
    if (costing) note = quilloNotes.cost(costing.tile, costing, answer.classes[costing.tile], answer.bits[costing.tile]);
    costing = null;
    say(note);
    views.redraw();
    showMapNote();
  }

  const answers = {
    started() {
      started = true;
      document.body.dataset.ready = 'true';
      $('wasm-missing').hidden = true;
      if (job) worker.postMessage({ type: 'want', job });
      showState();
    },
    'not-started'(answer) {
      $('wasm-missing').hidden = false;
      if (answer.picked) {
        showMessage(`${answer.name} is not this page's quillo.wasm: pick the quillo.wasm from the page's own folder.`);
      }
      if (job) say(startingNote());
      showState();
    },
    tiles: onTiles,
    costs: onCosts,
    recoloured: onRecoloured,
    refused: onRefused,
    done: onDone,
    packed: (answer) => { results.packed = answer; showPacked(); },
    sheet: (answer) => { results.sheet = answer; showState(); },
    picture: (answer) => { results.picture = answer; showState(); },
    broken(answer) {
      started = false;
      showMessage(`quillo: the page's core stopped (${answer.message}); reload the page to start it again`);
      answered(true);
      showState();
    },
  };

  // A message gone takes the place it marked with it.
  function showMessage(text) {
    if (text === '') quilloFault.hide();
    $('message').textContent = text;
    $('message').hidden = text === '';
  }

  // The live region: what the page has just done, for those who cannot see it done.
  function say(text) {
    $('status').textContent = text;
  }

  // At a narrow width the answer lands below the fold: it is brought up.
  function bringIntoView(element) {
    const box = element.getBoundingClientRect();
    if (box.top < 0 || box.bottom > window.innerHeight) element.scrollIntoView({ block: 'start' });
  }

  function showTiles() {
    const shown = results.tiles;
    $('tiles').hidden = false;
    $('file-name').textContent = shown.name;
    $('picture-view').hidden = !shown.layout;
    $('save-picture').hidden = !shown.layout;
    views.show({ tiles: shown.tiles, classes: shown.classes, bits: shown.bits, count: shown.classes.length,
      layout: shown.layout, zoom: Number($('zoom').value), colour: shown.colour, map: shown.map,
      drawn: $('drawn').value });
    showMapNote();
    const labels = quilloNotes.labels(shown, $('drawn').value);
    $('tiles-canvas').setAttribute('aria-label', labels.tiles);
    if (shown.layout) $('picture-canvas').setAttribute('aria-label', labels.picture);
    const drawn = views.shownTiles();
    $('tiles-note').textContent = drawn < shown.classes.length
      ? `The first ${drawn} of the ${shown.classes.length} tiles are shown; the downloads hold them all.` : '';
    showState();
  }

  function showMapNote() {
    $('map-note').textContent = quilloNotes.map(results.tiles, $('unique').checked);
    $('drawn-name').textContent = quilloViews.DRAWN[$('drawn').value];
  }

  function showPacked() {
    quilloNotes.packed(results.packed);
    showState();
  }

  // A refusal of how the file is read or packed, or of any option (the
  // sheet's columns), stops every download; the sheet's or the picture's
  // own failure stops its own.
  const BLOCKS_ALL = ['read', 'tiles', 'pack'];
  const OWN = { sheet: 'save-png', picture: 'save-picture' };
  // The files pack writes beside the main one, each a button of its own.
  const EXTRAS = ['save-header', 'save-index', 'save-colours', 'save-map'];
  const extraBlob = (id) => quilloDownloads.extraBlob(results.packed, id);

  // Every download and the copy, ready only when made from what the form
  // shows now; else off, and saying why.
  function showState() {
    const busy = Boolean(job) && (!started || settled !== job.generation);
    document.body.dataset.busy = String(busy);
    const current = job ? refusals.filter((refusal) => refusal.key === job.keys[refusal.step]) : [];
    const blocking = current.some((refusal) => BLOCKS_ALL.includes(refusal.step) || refusal.status === 2);
    const packed = made('packed', 'pack');
    const ready = {
      'save-packed': packed,
      'copy-packed': packed && !results.packed.binary && results.packed.blob.size <= COPY_LIMIT,
      'save-bin': editable(),
      'save-png': made('sheet', 'sheet'),
      'save-picture': made('picture', 'tiles'),
    };
    for (const id of EXTRAS) {
      $(id).hidden = !job || !job.packFiles.extras.some((extra) => extra.id === id);
      ready[id] = packed && Boolean(extraBlob(id));
    }
    for (const refusal of current) if (OWN[refusal.step]) ready[OWN[refusal.step]] = false;
    for (const [id, on] of Object.entries(ready)) $(id).disabled = blocking || !on;
    let why = '';
    if (blocking) why = 'The downloads are off until quillo takes the options shown (the message above says why).';
    else if (busy) why = started ? 'Being made for the options shown…' : startingNote();
    $('tiles-why').textContent = why;
    $('packed-why').textContent = why || (ready['save-packed'] && !ready['copy-packed'] && !results.packed.binary
      ? `Too large to copy (${Math.round(results.packed.blob.size / 1048576)} MB): download it instead.` : '');
  }

  function startingNote() {
    const name = (offered || file).name;
    return $('wasm-missing').hidden ? `quillo is starting; ${name} is read as soon as it is ready.`
      : `${name} is read once quillo.wasm is given (above).`;
  }

  function showPoint(place) {
    $('point').textContent = quilloNotes.point(results.tiles, place);
  }

  const changed = () => {
    keepMessage = false;
    want();
  };

  function toggle(place) {
    if (!editable()) {
      say('The file is being read again: the pixel is left as it is.');
      return;
    }
    const shown = results.tiles;
    const why = quilloNotes.untoggled(shown, place);
    if (why) return say(why);
    const at = place.tile * 8;
    shown.tiles[at + place.row] ^= 0x80 >> place.column;
    // In colour, a tile's colours go with its rows: the pixel takes the
    // row's other colour.
    edits.set(place.tile, shown.colour ? quilloNotes.record(shown, place.tile) : shown.tiles.slice(at, at + 8));
    editVersion += 1;
    costing = { tile: place.tile, tileClass: shown.classes[place.tile], bits: shown.bits[place.tile] };
    views.redraw();
    showPoint(place);
    want();
  }

  // A change of how the file is read reads it again: edits are dropped.
  function reread() {
    const shown = results.tiles;
    if (edits.size > 0 && shown) {
      note = `The file is read again: the edits of ${edits.size} ${edits.size === 1 ? 'tile' : 'tiles'} are dropped. `;
      say(note);
      shown.tiles.set(shown.original);
      shown.classes.set(shown.originalClasses);
      shown.bits.set(shown.originalBits);
      views.redraw();
    }
    edits = new Map();
    editVersion += 1;
    if (refusedFile) {
      offered = refusedFile;
      refusedFile = null;
    }
    changed();
  }

  const saves = quilloDownloads.actions(() => ({ results, job }), say);

  function give(blob) {
    offered = { id: ++files, blob, name: blob.name };
    refusedFile = null;
    answersOwed = true;
    keepMessage = false;
    showMessage('');
    want();
    if (!started) say(startingNote());
  }

  function wire() {
    quilloFiles.wire($('file'), (given, note) => {
      $('drop-note').textContent = note;
      give(given);
    });
    ['from', 'invert', 'block', 'spacing', 'margin'].forEach((id) => $(id).addEventListener('change', reread));
    $('threshold').addEventListener('input', () => {
      $('threshold-value').textContent = `${$('threshold').value}%`;
      reread();
    });
    for (const id of ['syntax', 'label', 'index', 'unique', 'header', 'columns']) $(id).addEventListener('change', changed);
    $('unique').addEventListener('change', () => results.tiles && showMapNote());
    $('zoom').addEventListener('change', () => results.tiles && showTiles());
    $('drawn').addEventListener('change', () => results.tiles && showTiles());
    // A machine's colours are what a picture read in them is drawn in.
    $('colour').addEventListener('change', () => {
      $('drawn').value = $('colour').value ? 'colour' : 'cost';
      reread();
    });
    for (const [id, action] of Object.entries(saves)) $(id).addEventListener('click', action);
    window.addEventListener('resize', () => results.tiles && views.relayout());
    $('wasm-file').addEventListener('change', (event) => {
      const picked = event.target.files[0];
      event.target.value = '';
      if (picked) worker.postMessage({ type: 'start', wasmFile: picked, name: picked.name });
    });
  }

  // The worker is started from its function's own text (quillo_worker.js),
  // the one way a page opened from disk may start one. Served, it fetches
  // quillo.wasm itself; from disk, where the browser refuses that, the user
  // hands the file over.
  function start() {
    wire();
    const source = new Blob([`(${quilloWorker})();`], { type: 'text/javascript' });
    worker = new Worker(URL.createObjectURL(source));
    worker.onmessage = (event) => answers[event.data.type](event.data);
    worker.onerror = (event) => showMessage(`quillo: the page's core could not start (${event.message})`);
    worker.postMessage({ type: 'start', wasmUrl: new URL('quillo.wasm', document.baseURI).href });
    showState();
  }

  start();
})();
