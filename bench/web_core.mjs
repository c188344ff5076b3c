// Times the page's core (quillo.js and quillo.wasm) under Node on one
// input: the median of RUNS runs of one quillo command line, in
// milliseconds, the core loaded and the file in its memory first, as the
// page has them when a user picks a file.
//
//   node --no-experimental-fetch bench/web_core.mjs PAGE_DIR RUNS FILE ARGS...
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const [pageDir, runsText, file, ...args] = process.argv.slice(2);
const core = await createRequire(import.meta.url)(path.resolve(pageDir, 'quillo.js'))();
const bytes = fs.readFileSync(file);
const encoded = Buffer.from([...args, '--', path.basename(file)].map((arg) => `${arg}\0`).join(''));
const times = [];
for (let run = 0; run < Number(runsText); ++run) {
  const start = process.hrtime.bigint();
  core.HEAPU8.set(bytes, core._quillo_web_input(bytes.length));
  const pointer = core._malloc(encoded.length);
  core.HEAPU8.set(encoded, pointer);
  const status = core._quillo_web_run(pointer, encoded.length);
  core._free(pointer);
  times.push(Number(process.hrtime.bigint() - start) / 1e6);
  if (status !== 0) {
    console.error(`web_core.mjs: ${core.UTF8ToString(core._quillo_web_error())}`);
    process.exit(1);
  }
}
times.sort((a, b) => a - b);
console.log(Math.round(times[Math.floor((times.length - 1) / 2)]));
