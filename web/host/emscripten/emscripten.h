// What the page's glue (web/quillo_web.cc) takes from Emscripten's header,
// for the host compile that the lint reads: the mark that keeps a function
// the script calls.
#pragma once

#define EMSCRIPTEN_KEEPALIVE __attribute__((used))
