// What the page's form says, as the command line says it: the arguments
// quillo is run with, so that the page has no reading of the options of
// its own.
'use strict';

const quilloForm = (() => {
  const $ = (id) => document.getElementById(id);

  function readArguments() {
    const args = [];
    if ($('from').value) args.push('--from', $('from').value);
    if ($('invert').checked) args.push('--invert');
    // 50 is quillo's own default, left unsaid as a user would leave it.
    if ($('threshold').value !== '50') args.push('--threshold', $('threshold').value);
    const block = $('block').value.trim();
    if (block) args.push('--block', block);
    return args;
  }

  function packArguments() {
    const args = ['--syntax', $('syntax').value];
    const label = $('label').value.trim();
    if (label) args.push('--label', label);
    const index = $('index').value.trim();
    if (index) args.push(`--index=${index}`);
    return args;
  }

  function sheetArguments() {
    const columns = $('columns').value.trim();
    return columns ? ['--columns', columns] : [];
  }

  return {
    arguments: () => ({ readArgs: readArguments(), packArgs: packArguments(), sheetArgs: sheetArguments() }),
  };
})();
