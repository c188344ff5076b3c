// What the page's form says, as the command line says it: the arguments
// quillo is run with, so that the page has no reading of the options of
// its own, and the names of the files they make.
'use strict';

const quilloForm = (() => {
  const $ = (id) => document.getElementById(id);
  // The bytes alone are pack's form beside the syntax table's, which
  // names only the syntaxes that write source.
  const BYTES = 'bin';

  function readArguments() {
    const args = [];
    if ($('from').value) args.push('--from', $('from').value);
    args.push(...colourArguments());
    if ($('invert').checked) args.push('--invert');
    // 50 is quillo's own default, left unsaid as a user would leave it.
    if ($('threshold').value !== '50') args.push('--threshold', $('threshold').value);
    for (const id of ['block', 'spacing', 'margin']) {
      const value = $(id).value.trim();
      if (value) args.push(`--${id}`, value);
    }
    return args;
  }

  // A machine's colours, read from the picture and kept with the tiles.
  const colourArguments = () => ($('colour').value ? ['--colour', $('colour').value] : []);

  // Each distinct tile once, and the map of the cells (--unique).
  const uniqueArguments = () => ($('unique').checked ? ['--unique'] : []);

  // A syntax's file suffix, as the page's list (made from the syntax table) gives it.
  const suffixOf = (syntax) => document.querySelector(`#syntax option[value="${syntax}"]`).dataset.suffix;

  // The files pack writes for the form, each named from the user's file
  // (`name`) as the downloads name them: the main one, then the header
  // (--header) or the other parts of the bytes alone (--index-out,
  // --colours-out, --map-out), whose names go on the command line, since
  // the data's file includes the header by its name.
  function packArguments(name) {
    const syntax = $('syntax').value;
    const args = ['--syntax', syntax, ...uniqueArguments()];
    const label = $('label').value.trim();
    if (label) args.push('--label', label);
    const index = $('index').value.trim();
    if (index) args.push(`--index=${index}`);
    const named = (extension) => quilloDownloads.nameFor(name, '.packed', extension);
    const binary = syntax === BYTES;
    const header = $('header').checked;
    const files = {
      data: { name: named(binary ? '.bin' : header ? '.c' : suffixOf(syntax)), binary },
      extras: [],
    };
    if (header) files.extras.push({ id: 'save-header', name: named('.h'), option: '--header', binary: false });
    // The bytes alone write each other part into a file of its own.
    const parts = [['save-index', index, '.idx', '--index-out'], ['save-colours', $('colour').value, '.colours',
      '--colours-out'], ['save-map', $('unique').checked, '.map', '--map-out']];
    for (const [id, asked, extension, option] of parts) {
      if (binary && asked) files.extras.push({ id, name: named(extension), option, binary });
    }
    for (const extra of files.extras) args.push(extra.option, extra.name);
    return { args, files };
  }

  function sheetArguments() {
    const columns = $('columns').value.trim();
    return [...uniqueArguments(), ...(columns ? ['--columns', columns] : [])];
  }

  return {
    arguments(name) {
      const { args, files } = packArguments(name);
      const block = $('block').value.trim();
      return { readArgs: readArguments(), colourArgs: colourArguments(), blockArgs: block ? ['--block', block] : [],
        packArgs: args, packFiles: files, sheetArgs: sheetArguments() };
    },
  };
})();
