// What the page's glue (web/quillo_web.cc) takes from Emscripten's header,
// for the host compile that the lint reads: the mark that keeps a function
// the script calls, and EM_JS, whose script body only the page's build
// compiles (here the function is only declared).
#pragma once

#define EMSCRIPTEN_KEEPALIVE __attribute__((used))
#define EM_JS(ret, name, params, ...) extern "C" ret name params;
