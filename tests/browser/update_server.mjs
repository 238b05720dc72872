// A release server for the update tests, on 127.0.0.1: it answers the
// manifest address with whatever the test set last and serves release files
// whose body the test feeds chunk by chunk, so that every step of a download
// can be watched as it happens.
//
//   const server = await startUpdateServer();
//   t.after(() => server.close());
//   server.answerManifest({ json: { version: '0.3.5', url: server.url('/r.bin'), signature } });
//   server.addRelease('/r.bin', bytes, { chunks: [1000, 3000] });
//   const download = await server.nextDownload('/r.bin');   // once the core asks
//   await download.send();                                   // the next chunk
import { once } from 'node:events';
import http from 'node:http';

/** One download in progress; the test writes its chunks. */
class HeldDownload {
  #response;
  #body;
  #chunks;
  #sent = 0;
  #offset = 0;
  #announced;

  constructor(response, body, chunks, announced) {
    this.#response = response;
    this.#announced = announced;
    this.#body = body;
    this.#chunks = chunks;
  }

  /** The length the answer announces, or null when it announces none. */
  get announced() {
    return this.#announced;
  }

  /** Bytes written so far. */
  get offset() {
    return this.#offset;
  }

  /** Whether every chunk has been written and the answer ended. */
  get finished() {
    return this.#sent === this.#chunks.length;
  }

  /** Writes the next chunk; after the last one the answer ends. */
  async send() {
    if (this.finished) throw new Error('every chunk was already sent');
    const size = this.#chunks[this.#sent++];
    const piece = this.#body.subarray(this.#offset, this.#offset + size);
    this.#offset += size;
    if (!this.#response.write(piece)) await once(this.#response, 'drain');
    if (this.finished) this.#response.end();
  }
}

/**
 * Starts the server. Until answerManifest() is called the manifest address
 * answers 204 (no newer release).
 */
export async function startUpdateServer() {
  let manifest = { status: 204 };
  let manifestHold = null;
  const releases = new Map();
  const downloadWaiters = [];
  const pendingDownloads = [];
  /** Every request, in order: {path, accept}. */
  const requests = [];

  async function answerManifestRequest(response) {
    if (manifestHold) await manifestHold.promise;
    if (manifest.json !== undefined) {
      response.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(manifest.json));
    } else if (manifest.body !== undefined) {
      response.writeHead(200, { 'Content-Type': 'application/json' }).end(manifest.body);
    } else {
      response.writeHead(manifest.status).end();
    }
  }

  function startDownload(pathname, response) {
    const { body, chunks, contentLength } = releases.get(pathname);
    const head = { 'Content-Type': 'application/octet-stream' };
    // Without a length Node sends the body in chunked encoding.
    if (contentLength) head['Content-Length'] = body.length;
    response.writeHead(200, head);
    response.flushHeaders();
    const download = new HeldDownload(response, body, chunks, contentLength ? body.length : null);
    const waiter = downloadWaiters.findIndex((w) => w.pathname === pathname);
    if (waiter >= 0) downloadWaiters.splice(waiter, 1)[0].resolve(download);
    else pendingDownloads.push({ pathname, download });
  }

  const server = http.createServer((request, response) => {
    const { pathname } = new URL(request.url, 'http://127.0.0.1');
    requests.push({ path: pathname, accept: request.headers.accept });
    if (pathname === '/latest.json') {
      answerManifestRequest(response);
    } else if (releases.has(pathname)) {
      startDownload(pathname, response);
    } else {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
    }
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const origin = `http://127.0.0.1:${server.address().port}`;

  return {
    requests,
    /** The manifest's address, for --update-endpoint. */
    endpoint: `${origin}/latest.json`,

    url(pathname) {
      return origin + pathname;
    },

    /**
     * What the manifest address answers from now on: {status} for an empty
     * answer with that status, {json} for a manifest, {body} for raw text.
     */
    answerManifest(answer) {
      manifest = answer;
    },

    /** Keeps manifest requests waiting until the returned function is called. */
    holdManifest() {
      let resolve;
      const promise = new Promise((r) => (resolve = r));
      manifestHold = { promise };
      return () => {
        manifestHold = null;
        resolve();
      };
    },

    /** Serves `body` at `pathname` in chunks of the given sizes, with or without a length. */
    addRelease(pathname, body, { chunks = [body.length], contentLength = true } = {}) {
      const total = chunks.reduce((sum, size) => sum + size, 0);
      if (total !== body.length) throw new Error(`chunks cover ${total} of ${body.length} bytes`);
      releases.set(pathname, { body, chunks, contentLength });
    },

    /** The next download of `pathname`, once its request has arrived. */
    nextDownload(pathname) {
      const pending = pendingDownloads.findIndex((d) => d.pathname === pathname);
      if (pending >= 0) return Promise.resolve(pendingDownloads.splice(pending, 1)[0].download);
      return new Promise((resolve) => downloadWaiters.push({ pathname, resolve }));
    },

    async close() {
      const closed = new Promise((resolve) => server.close(resolve));
      server.closeAllConnections();
      await closed;
    },
  };
}
