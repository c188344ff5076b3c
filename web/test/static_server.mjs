// A plain static server on the loopback address, as any host would serve
// the built page: files as they are, with their types. A test may hold back
// one file (hold) until it lets it go, as a slow network would.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.asm': 'text/plain; charset=utf-8',
};

export function serveFolder(folder) {
  const root = path.resolve(folder);
  const held = new Map();  // a path held back: the answers waiting, and a word when one comes
  const server = http.createServer((request, response) => {
    const wanted = path.normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const file = path.join(root, wanted === '/' ? 'index.html' : wanted);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    const answer = () => {
      response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
      fs.createReadStream(file).pipe(response);
    };
    const hold = held.get(wanted);
    if (!hold) return answer();
    hold.waiting.push(answer);
    return hold.asked();
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        origin: `http://127.0.0.1:${server.address().port}`,
        // Holds back `pathname`: `asked` resolves once it is asked for, and
        // `release()` sends it to everyone who asked.
        hold(pathname) {
          let asked;
          const hold = { waiting: [], asked: null };
          const askedFor = new Promise((resolve) => { asked = resolve; });
          hold.asked = asked;
          held.set(pathname, hold);
          return {
            asked: askedFor,
            release() {
              held.delete(pathname);
              hold.waiting.forEach((answer) => answer());
            },
          };
        },
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}
