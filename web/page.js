// The page around the core (quillo.js and quillo.wasm): a file in, the
// tiles drawn, the packed source out. Everything the command would decide
// is the core's; this file only moves bytes and draws.
'use strict';

(function () {
  const CLASS_NAMES = ['raw', '0-sim', '1-sim', '2-sim', '4-sim'];
  const CLASS_COLOURS = ['--c0', '--c1', '--c2', '--c3', '--c4'];
  const $ = (id) => document.getElementById(id);

  let core = null;
  // The last file read without a failure, kept so that a change of form,
  // ink or block reads it again; and what the page last showed, for the
  // downloads.
  let current = null;  // {name, bytes}
  let shown = null;    // {name, rows, classes}
  let draws = 0;

  function showMessage(text) {
    const message = $('message');
    message.textContent = text;
    message.hidden = text === '';
  }

  // ---- calling the core ----

  function bytesAt(pointer, size) {
    return core.HEAPU8.slice(pointer, pointer + size);
  }

  // Runs quillo on the file with the arguments a user would type (the
  // file's name last); the command's exit status.
  function run(file, args) {
    core.HEAPU8.set(file.bytes, core._quillo_web_input(file.bytes.length));
    const encoded = new TextEncoder().encode([...args, '--', file.name].map((arg) => `${arg}\0`).join(''));
    const pointer = core._malloc(encoded.length);
    try {
      core.HEAPU8.set(encoded, pointer);
      return core._quillo_web_run(pointer, encoded.length);
    } finally {
      core._free(pointer);
    }
  }

  function readArguments() {
    const args = [];
    if ($('from').value) args.push('--from', $('from').value);
    if ($('invert').checked) args.push('--invert');
    const block = $('block').value.trim();
    if (block) args.push('--block', block);
    return args;
  }

  function packArguments() {
    const args = ['pack', ...readArguments(), '--syntax', $('syntax').value];
    const label = $('label').value.trim();
    if (label) args.push('--label', label);
    const index = $('index').value.trim();
    if (index) args.push(`--index=${index}`);
    return args;
  }

  // The tiles of `file`, as `quillo bin` reads them; null when it fails.
  function readTiles(file) {
    if (run(file, ['bin', ...readArguments()]) !== 0) return null;
    const count = core._quillo_web_tile_count();
    return {
      name: file.name,
      rows: bytesAt(core._quillo_web_output(), core._quillo_web_output_size()),
      classes: bytesAt(core._quillo_web_classes(), count),
    };
  }

  function pack(file) {
    if (run(file, packArguments()) !== 0) return null;
    return {
      text: bytesAt(core._quillo_web_output(), core._quillo_web_output_size()),
      report: core.UTF8ToString(core._quillo_web_report()),
      classes: CLASS_NAMES.map((_, index) => core._quillo_web_class_count(index)),
    };
  }

  // ---- what the page shows ----

  function coreError() {
    return core.UTF8ToString(core._quillo_web_error());
  }

  // Reads `file` with the options as they are now. On a failure the
  // message is shown and everything else stays, the file shown included.
  function refresh(file = current) {
    if (!file) return;
    const tiles = readTiles(file);
    const packed = tiles && pack(file);
    if (!packed) {
      showMessage(coreError());
      return;
    }
    current = file;
    shown = tiles;
    showMessage('');
    showTiles(packed);
    showPacked(packed);
  }

  // A change of syntax, label or index packs the same file again.
  function repack() {
    if (!shown) return;
    const packed = pack(current);
    if (!packed) {
      showMessage(coreError());
      return;
    }
    showMessage('');
    showTiles(packed);
    showPacked(packed);
  }

  function showTiles(packed) {
    $('tiles').hidden = false;
    $('file-name').textContent = shown.name;
    $('report').textContent = packed.report;
    document.querySelectorAll('[data-class]').forEach((cell) => {
      cell.textContent = String(packed.classes[CLASS_NAMES.indexOf(cell.dataset.class)]);
    });
    drawSheet();
  }

  function showPacked(packed) {
    $('packed').hidden = false;
    shown.packed = packed.text;
    $('packed-text').textContent = new TextDecoder().decode(packed.text);
  }

  // Each tile large, its number above it and its class, in its colour,
  // below; as many to a row as the frame holds.
  function drawSheet() {
    const canvas = $('sheet');
    const zoom = Number($('zoom').value);
    const count = shown.classes.length;
    const style = getComputedStyle(document.documentElement);
    const tileSize = 8 * zoom;
    const cellWidth = Math.max(tileSize, 44) + 10;
    const cellHeight = tileSize + 34;
    const frameWidth = canvas.parentElement.clientWidth || 320;
    const columns = Math.max(1, Math.min(count, Math.floor(frameWidth / cellWidth)));
    const rows = Math.max(1, Math.ceil(count / columns));
    const ratio = window.devicePixelRatio || 1;
    // Browsers refuse canvases past about 32767 pixels a side.
    const height = Math.min(rows * cellHeight, Math.floor(32000 / ratio));
    canvas.style.width = `${columns * cellWidth}px`;
    canvas.style.height = `${height}px`;
    canvas.width = Math.round(columns * cellWidth * ratio);
    canvas.height = Math.round(height * ratio);
    const context = canvas.getContext('2d');
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    const ink = style.getPropertyValue('--ink').trim();
    const paper = style.getPropertyValue('--paper').trim();
    context.fillStyle = paper;
    context.fillRect(0, 0, columns * cellWidth, height);
    context.font = '11px ui-monospace, monospace';
    context.textBaseline = 'top';
    let drawn = 0;
    for (let tile = 0; tile < count; ++tile, ++drawn) {
      const top = Math.floor(tile / columns) * cellHeight;
      if (top + cellHeight > height) break;
      const x = (tile % columns) * cellWidth + 5;
      const y = top + 2;
      context.fillStyle = ink;
      context.fillText(String(tile), x, y);
      // White paper under every tile, whatever the colour scheme, so that
      // ink reads as it will on the screen it is drawn for.
      context.fillStyle = '#fff';
      context.fillRect(x, y + 14, tileSize, tileSize);
      context.fillStyle = '#000';
      for (let row = 0; row < 8; ++row) {
        const bits = shown.rows[tile * 8 + row];
        for (let column = 0; column < 8; ++column) {
          if (bits & (0x80 >> column)) context.fillRect(x + column * zoom, y + 14 + row * zoom, zoom, zoom);
        }
      }
      context.strokeStyle = style.getPropertyValue('--line').trim();
      context.strokeRect(x - 0.5, y + 13.5, tileSize + 1, tileSize + 1);
      const tileClass = shown.classes[tile];
      context.fillStyle = style.getPropertyValue(CLASS_COLOURS[tileClass]).trim();
      context.fillText(CLASS_NAMES[tileClass], x, y + 16 + tileSize);
    }
    $('sheet-note').textContent = drawn < count
      ? `The first ${drawn} of the ${count} tiles are drawn; the downloads hold them all.` : '';
    const counts = CLASS_NAMES.map((name, index) =>
      `${shown.classes.filter((c) => c === index).length} ${name}`).join(', ');
    canvas.setAttribute('aria-label', `${count} tiles: ${counts}`);
    // Each drawing counted, for whoever waits for it (the browser test).
    document.body.dataset.draws = String(++draws);
  }

  // ---- downloads ----

  function baseName(name) {
    const dot = name.lastIndexOf('.');
    return dot > 0 ? name.slice(0, dot) : name;
  }

  function save(bytes, name, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  function savePacked() {
    if (!shown || !shown.packed) return;
    const extension = $('syntax').selectedOptions[0].dataset.suffix;
    save(shown.packed, `${baseName(shown.name)}.packed${extension}`, 'text/plain');
  }

  function saveBinary() {
    if (!shown) return;
    save(shown.rows, `${baseName(shown.name)}.bin`, 'application/octet-stream');
  }

  // The sheet as `quillo png` draws it, from the tiles shown.
  function saveSheet() {
    if (!shown) return;
    const tiles = { name: `${baseName(shown.name)}.bin`, bytes: shown.rows };
    const args = ['png', '--from', 'bin'];
    const columns = $('columns').value.trim();
    if (columns) args.push('--columns', columns);
    if (run(tiles, args) !== 0) {
      showMessage(coreError());
      return;
    }
    save(bytesAt(core._quillo_web_output(), core._quillo_web_output_size()), `${baseName(shown.name)}.png`,
      'image/png');
  }

  // ---- files in ----

  let reads = 0;

  async function openFile(file) {
    refresh({ name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) });
    // Each file read is counted, the same one again too, for whoever waits
    // for the page's answer (the browser test).
    document.body.dataset.reads = String(++reads);
  }

  function wire() {
    $('file').addEventListener('change', (event) => {
      const file = event.target.files[0];
      // Emptied, so that choosing the same file again reads it again.
      if (file) openFile(file).finally(() => { event.target.value = ''; });
    });
    let depth = 0;
    document.addEventListener('dragenter', (event) => {
      event.preventDefault();
      if (++depth === 1) document.body.classList.add('dragging');
    });
    document.addEventListener('dragleave', () => {
      if (--depth === 0) document.body.classList.remove('dragging');
    });
    document.addEventListener('dragover', (event) => event.preventDefault());
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      depth = 0;
      document.body.classList.remove('dragging');
      const file = event.dataTransfer.files[0];
      if (file) openFile(file);
    });
    ['from', 'invert', 'block'].forEach((id) => $(id).addEventListener('change', () => refresh()));
    $('syntax').addEventListener('change', repack);
    $('label').addEventListener('change', repack);
    $('index').addEventListener('change', repack);
    $('zoom').addEventListener('change', () => shown && drawSheet());
    $('save-packed').addEventListener('click', savePacked);
    $('save-bin').addEventListener('click', saveBinary);
    $('save-png').addEventListener('click', saveSheet);
    let resizing = 0;
    window.addEventListener('resize', () => {
      clearTimeout(resizing);
      resizing = setTimeout(() => shown && drawSheet(), 100);
    });
  }

  function started(module) {
    core = module;
    document.body.dataset.ready = 'true';
    $('wasm-missing').hidden = true;
  }

  // Served, the script fetches quillo.wasm itself. Opened from disk, some
  // browsers refuse that fetch: the user can then hand the file over.
  function start() {
    wire();
    createQuillo().then(started, () => {
      $('wasm-missing').hidden = false;
      $('wasm-file').addEventListener('change', async (event) => {
        const file = event.target.files[0];
        if (!file) return;
        const wasmBinary = new Uint8Array(await file.arrayBuffer());
        createQuillo({ wasmBinary }).then(started, (error) => showMessage(String(error)));
      });
    });
  }

  start();
})();
