// Where a picture breaks its machine's colours: the part of the file
// around the cell (or row) the core names, drawn large with the cell
// outlined, under the command's message.
'use strict';

const quilloFault = (() => {
  const $ = (id) => document.getElementById(id);
  // Cells shown either side of the one at fault, and each pixel's size.
  const AROUND = 3;
  const ZOOM = 6;
  let shown = 0;

  function hide() {
    shown += 1;
    $('fault').hidden = true;
  }

  // `place` is the core's, in the file's own pixels: {x, y, width,
  // height}. The browser decodes the file only to show where (quillo's
  // own reading refused it); a file it cannot decode shows nothing more.
  async function show(blob, place) {
    const mine = ++shown;
    let bitmap;
    try {
      bitmap = await createImageBitmap(blob);
    } catch {
      return;
    }
    if (mine !== shown) return;
    const left = Math.max(0, place.x - AROUND * 8);
    const top = Math.max(0, place.y - AROUND * 8);
    const width = Math.min(bitmap.width - left, (2 * AROUND + 1) * 8);
    const height = Math.min(bitmap.height - top, (2 * AROUND + 1) * 8);
    const canvas = $('fault-canvas');
    canvas.width = width * ZOOM;
    canvas.height = height * ZOOM;
    const context = canvas.getContext('2d');
    context.imageSmoothingEnabled = false;
    context.drawImage(bitmap, left, top, width, height, 0, 0, width * ZOOM, height * ZOOM);
    bitmap.close();
    const box = [(place.x - left) * ZOOM, (place.y - top) * ZOOM, place.width * ZOOM, place.height * ZOOM];
    context.lineWidth = 3;
    context.strokeStyle = '#fff';
    context.strokeRect(box[0] - 3, box[1] - 3, box[2] + 6, box[3] + 6);
    context.strokeStyle = '#d00';
    context.strokeRect(box[0] - 1, box[1] - 1, box[2] + 2, box[3] + 2);
    const what = place.height === 1 ? `the ${place.width}x1 row` : `the ${place.width}x${place.height} cell`;
    const said = `${what} at x ${place.x}, y ${place.y} of the file, outlined, with the pixels around it`;
    canvas.setAttribute('aria-label', `Where quillo stops: ${said}`);
    $('fault-caption').textContent = `Where quillo stops: ${said}.`;
    $('fault').hidden = false;
    document.body.dataset.faults = String(Number(document.body.dataset.faults || 0) + 1);
  }

  return { show, hide };
})();
