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
    if ($('invert').checked) args.push('--invert');
    // 50 is quillo's own default, left unsaid as a user would leave it.
    if ($('threshold').value !== '50') args.push('--threshold', $('threshold').value);
    for (const id of ['block', 'spacing', 'margin']) {
      const value = $(id).value.trim();
      if (value) args.push(`--${id}`, value);
    }
    return args;
  }

  // A syntax's file suffix, as the page's list (made from the syntax table) gives it.
  const suffixOf = (syntax) => document.querySelector(`#syntax option[value="${syntax}"]`).dataset.suffix;

  // The files pack writes for the form, each named from the user's file
  // (`name`) as the downloads name them: the main one, then the header
  // (--header) or the index's bytes (--index-out), whose names go on the
  // command line, since the data's file includes the header by its name.
  function packArguments(name) {
    const syntax = $('syntax').value;
    const args = ['--syntax', syntax];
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
    if (binary && index) files.extras.push({ id: 'save-index', name: named('.idx'), option: '--index-out', binary });
    for (const extra of files.extras) args.push(extra.option, extra.name);
    return { args, files };
  }

  function sheetArguments() {
    const columns = $('columns').value.trim();
    return columns ? ['--columns', columns] : [];
  }

  return {
    arguments(name) {
      const { args, files } = packArguments(name);
      return { readArgs: readArguments(), packArgs: args, packFiles: files, sheetArgs: sheetArguments() };
    },
  };
})();
