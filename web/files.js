// Files in: the file picker, and files dropped anywhere on the page.
'use strict';

const quilloFiles = (() => {
  // `take(file, note)` gets each file given: the first of several dropped,
  // with a note that says so (else an empty one).
  function wire(picker, take) {
    picker.addEventListener('change', () => {
      const given = picker.files[0];
      // Emptied, so that choosing the same file again reads it again.
      picker.value = '';
      if (given) take(given, '');
    });
    let depth = 0;
    document.addEventListener('dragenter', (event) => {
      event.preventDefault();
      if (++depth === 1) document.body.classList.add('dragging');
    });
    document.addEventListener('dragleave', () => {
      if (--depth <= 0) document.body.classList.remove('dragging');
    });
    document.addEventListener('dragover', (event) => event.preventDefault());
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      depth = 0;
      document.body.classList.remove('dragging');
      const given = [...event.dataTransfer.files];
      if (given.length === 0) return;
      take(given[0], given.length > 1
        ? `${given.length} files were dropped; quillo reads one at a time, and took the first, ${given[0].name}.` : '');
    });
  }

  return { wire };
})();
