// The page's downloads: each a file as the browser saves it, under a name
// made from the user's own.
'use strict';

const quilloDownloads = (() => {
  // `name` without its extension and `tag` (a trailing tag is not doubled:
  // compress_tiles.packed.asm packs to compress_tiles.packed.h), then the
  // tag and `extension`.
  function nameFor(name, tag, extension) {
    const dot = name.lastIndexOf('.');
    let base = dot > 0 ? name.slice(0, dot) : name;
    if (tag && base.toLowerCase().endsWith(tag)) base = base.slice(0, -tag.length);
    return `${base || 'tiles'}${tag}${extension}`;
  }

  // One address a kind of download, given up when its file is replaced.
  const addresses = new Map();

  function save(kind, blob, name) {
    const held = addresses.get(kind);
    if (!held || held.blob !== blob) {
      if (held) URL.revokeObjectURL(held.url);
      addresses.set(kind, { blob, url: URL.createObjectURL(blob) });
    }
    const link = document.createElement('a');
    link.href = addresses.get(kind).url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
  }

  // The blob of pack's file beside the main one that button `id` saves.
  const extraBlob = (packed, id) => packed.extras.find((extra) => extra.id === id)?.blob;

  // What each download button does, with what the page holds when it is
  // pressed (`now()`: its results, and the want they answer) and its live
  // region (`say`). pack's files are named as the form named them for the
  // command line; the rest from the user's file.
  function actions(now, say) {
    const named = (tag, extension) => nameFor(now().results.tiles.name, tag, extension);
    const extra = (id) => {
      const { results, job } = now();
      save(id, extraBlob(results.packed, id), job.packFiles.extras.find((each) => each.id === id).name);
    };
    return {
      'save-packed': () => save('packed', now().results.packed.blob, now().job.packFiles.data.name),
      'save-header': () => extra('save-header'),
      'save-index': () => extra('save-index'),
      'save-colours': () => extra('save-colours'),
      'save-map': () => extra('save-map'),
      // In colour, the tiles' colours follow their rows.
      'save-bin': () => save('bin', new Blob([now().results.tiles.bytes || now().results.tiles.tiles],
        { type: 'application/octet-stream' }), named('', '.bin')),
      'save-png': () => save('sheet', now().results.sheet.blob, named('.sheet', '.png')),
      'save-picture': () => save('picture', now().results.picture.blob, named('.edited', '.png')),
      async 'copy-packed'() {
        try {
          await navigator.clipboard.write([new ClipboardItem({ 'text/plain': now().results.packed.blob })]);
          say('The packed source is on the clipboard.');
        } catch (error) {
          say(`The browser did not let the page copy (${error.message}): download it instead.`);
        }
      },
    };
  }

  return { nameFor, save, extraBlob, actions };
})();
