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

  return { nameFor, save };
})();
