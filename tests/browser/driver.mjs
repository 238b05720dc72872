// Drives the page in a real browser against the real core.
//
// openApp() starts one vidora-headless of its own, serves the page files that
// the program carries (read through `vidora-headless --page`) on a loopback
// origin that it registers with the core, and opens the page in headless
// chromium with `window.vidoraBridge` injected before the page's scripts: the
// bridge forwards invoke() to the core as JSON lines, pushes the core's events
// to listen() handlers and answers openDialog() with the folder the test chose.
//
//   const app = await openApp({ pickFolder: folder });
//   t.after(() => app.close());
//   await app.page.click('#btn-pick-folder');
//   const summary = await app.core.waitForEvent('batch-done');
//   await app.screenshot('after-export');
//
// One browser serves every app of a test file: it starts with the first app
// and closes after the file's last test. Each app gets a browser context, a
// core and an origin of its own, so tests share nothing else.
import { execFile, spawn } from 'node:child_process';
import { mkdir } from 'node:fs/promises';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { after } from 'node:test';
import { promisify } from 'node:util';

import { launchChromium } from './chromium.mjs';

export const HEADLESS = process.env.VIDORA_HEADLESS ?? 'vidora-headless';
export const ARTIFACTS = process.env.VIDORA_ARTIFACTS ?? path.join(os.tmpdir(), 'vidora-artifacts');
export const PAGE_PATHS = ['/index.html', '/style.css', '/gl-player.js', '/app.js'];
export const DEFAULT_VIEWPORT = { width: 1240, height: 800 };
// Generous: CI may have two cores and runs several test files at once.
export const DEFAULT_TIMEOUT_MS = 60_000;

const MEDIA_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
};

/** A refusal or error the core answered a call with. `error` is its raw value. */
export class CoreError extends Error {
  constructor(cmd, error) {
    super(`${cmd}: ${typeof error === 'string' ? error : JSON.stringify(error)}`);
    this.error = error;
  }
}

/** One vidora-headless process spoken to over its JSON lines. */
export class Core {
  /** Starts the core (`program`, the build's unless given) with `args` and waits for its ready line. */
  static async start(args = [], program = HEADLESS) {
    const core = new Core(spawn(program, args, { stdio: ['pipe', 'pipe', 'pipe'] }));
    await core.#ready;
    return core;
  }

  /** Every event the core has sent so far, as `{event, payload}`, in order. */
  events = [];
  /** Everything the core wrote on standard error. */
  stderr = '';
  mediaPort = 0;

  #process;
  #exited;
  #ready;
  #nextId = 1;
  #pending = new Map();
  #eventListeners = new Set();

  constructor(child) {
    this.#process = child;
    this.#exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (text) => (this.stderr += text));
    child.stdin.on('error', () => {}); // a core that died is reported by its calls
    const lines = readline.createInterface({ input: child.stdout, crlfDelay: Infinity });
    this.#ready = new Promise((resolve, reject) => {
      child.once('error', reject);
      this.#exited.then(({ code }) => {
        reject(new Error(`vidora-headless ended (${code}) before ready: ${this.stderr}`));
      });
      lines.once('line', (line) => {
        this.mediaPort = JSON.parse(line).mediaPort;
        lines.on('line', (next) => this.#receive(JSON.parse(next)));
        resolve();
      });
    });
    this.#exited.then(() => {
      for (const { reject, cmd } of this.#pending.values()) {
        reject(new Error(`vidora-headless ended before answering ${cmd}: ${this.stderr}`));
      }
      this.#pending.clear();
    });
  }

  #receive(message) {
    if ('event' in message) {
      this.events.push(message);
      for (const listener of this.#eventListeners) listener(message);
      return;
    }
    const waiting = this.#pending.get(message.id);
    if (!waiting) return;
    this.#pending.delete(message.id);
    waiting.resolve(message);
  }

  /** Sends a call; resolves with its whole answer `{id, ok, value | error}`. */
  call(cmd, args) {
    const id = this.#nextId++;
    const request = args === undefined ? { id, cmd } : { id, cmd, args };
    return new Promise((resolve, reject) => {
      this.#pending.set(id, { resolve, reject, cmd });
      this.#process.stdin.write(JSON.stringify(request) + '\n');
    });
  }

  /** The value of a call; a refusal throws a CoreError. */
  async invoke(cmd, args) {
    const answer = await this.call(cmd, args);
    if (!answer.ok) throw new CoreError(cmd, answer.error);
    return answer.value;
  }

  /** Calls `listener({event, payload})` for each later event; returns the unsubscribe. */
  onEvent(listener) {
    this.#eventListeners.add(listener);
    return () => this.#eventListeners.delete(listener);
  }

  /** The payload of the first event `name` (sent so far or later) that `predicate` accepts. */
  waitForEvent(name, predicate = () => true, timeoutMs = DEFAULT_TIMEOUT_MS) {
    const matches = (message) => message.event === name && predicate(message.payload);
    const seen = this.events.find(matches);
    if (seen) return Promise.resolve(seen.payload);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        stop();
        reject(new Error(`no ${name} event within ${timeoutMs} ms`));
      }, timeoutMs);
      const stop = this.onEvent((message) => {
        if (!matches(message)) return;
        clearTimeout(timer);
        stop();
        resolve(message.payload);
      });
    });
  }

  /** Ends the core as a closed window does (end of input); kills it past the deadline. */
  async close() {
    this.#process.stdin.end();
    const timer = setTimeout(() => this.#process.kill('SIGKILL'), DEFAULT_TIMEOUT_MS);
    const result = await this.#exited;
    clearTimeout(timer);
    return result;
  }
}

let pageFiles;

/** The page files as the program serves them: path → Buffer. Read once per test file. */
export function readPageFiles() {
  pageFiles ??= (async () => {
    const run = promisify(execFile);
    const files = new Map();
    for (const pagePath of PAGE_PATHS) {
      const { stdout } = await run(HEADLESS, ['--page', pagePath], {
        encoding: 'buffer',
        maxBuffer: 64 * 1024 * 1024,
      });
      files.set(pagePath, stdout);
    }
    return files;
  })();
  return pageFiles;
}

// Serves the page files on 127.0.0.1 at a port of the system's choice; any
// other path is not found.
async function servePage() {
  const files = await readPageFiles();
  const server = http.createServer((request, response) => {
    const pagePath = new URL(request.url, 'http://127.0.0.1').pathname;
    const body = files.get(pagePath);
    if ((request.method !== 'GET' && request.method !== 'HEAD') || !body) {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
      return;
    }
    response.writeHead(200, {
      'Content-Type': MEDIA_TYPES[path.extname(pagePath)] ?? 'application/octet-stream',
      'Content-Length': body.length,
      'Cache-Control': 'no-store',
    });
    response.end(request.method === 'HEAD' ? undefined : body);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  return server;
}

let browser;

async function sharedBrowser() {
  browser ??= launchChromium();
  return browser;
}

after(async () => {
  if (browser) await (await browser).close();
});

// Runs in the page before its own scripts. The binding is looked up at each
// call: the order in which init scripts and bindings are installed is not
// defined. Refusals reject with the core's own error value, as the desktop
// shell's bridge does, not with an Error made from it.
function installBridge() {
  const handlers = new Map();
  const call = (...args) => window.__vidoraBridgeCall(...args);
  Object.defineProperty(window, '__vidoraDeliver', {
    value(event, payload) {
      for (const handler of handlers.get(event) ?? []) {
        try {
          handler({ event, payload });
        } catch (error) {
          // Reported as the page's own uncaught error, not swallowed.
          setTimeout(() => {
            throw error;
          });
        }
      }
    },
  });
  window.vidoraBridge = Object.freeze({
    async invoke(cmd, args) {
      const answer = await call('invoke', cmd, args);
      if (answer.ok) return answer.value;
      throw answer.error;
    },
    async listen(event, handler) {
      if (!handlers.has(event)) handlers.set(event, []);
      handlers.get(event).push(handler);
      await call('listen', event);
      return () => {
        const list = handlers.get(event) ?? [];
        const at = list.indexOf(handler);
        if (at >= 0) list.splice(at, 1);
      };
    },
    async openDialog(options) {
      return call('openDialog', options ?? null);
    },
    async appVersion() {
      const answer = await call('appVersion');
      if (answer.ok) return answer.value;
      throw answer.error;
    },
  });
}

function safeName(name) {
  return String(name).replace(/[^\w.-]+/g, '-');
}

/**
 * Opens the page against a core of its own.
 *
 * options:
 *   pickFolder   what openDialog answers until setPickedFolder (default null: cancelled)
 *   viewport     {width, height}, default 1240 × 800
 *   coreArgs     more arguments for vidora-headless
 *   program      another vidora-headless to start (a copy beside stand-in tools)
 *   initScripts  more init scripts (functions or {content}), run before the page's scripts
 *   load         false to open a blank page and navigate later with app.load()
 *
 * The app:
 *   page, context, core        the playwright page and context; the Core
 *   origin, url                the page's origin and the address of index.html
 *   calls                      every invoke of the page: {cmd, args}, in order
 *   dialogCalls                the options of every openDialog
 *   listened                   the event names the page has subscribed to
 *   pageErrors, consoleErrors  uncaught page errors; console.error texts
 *   setPickedFolder(path|null), overrideCommand(cmd, fn|null), relayCommand(cmd, {after, answered}),
 *   waitForListener(event)
 *   load(), screenshot(name), close()
 */
export async function openApp({
  pickFolder = null,
  viewport = DEFAULT_VIEWPORT,
  coreArgs = [],
  program = HEADLESS,
  initScripts = [],
  load = true,
} = {}) {
  const server = await servePage();
  const origin = `http://127.0.0.1:${server.address().port}`;
  let core;
  let context;
  try {
    core = await Core.start(['--page-origin', origin, ...coreArgs], program);
    context = await (await sharedBrowser()).newContext({ viewport });
  } catch (error) {
    server.close();
    await core?.close();
    throw error;
  }
  context.setDefaultTimeout(DEFAULT_TIMEOUT_MS);

  let pickedFolder = pickFolder;
  let closing;
  let stopEvents = () => {};
  const overrides = new Map();
  const listenedWaiters = [];
  const app = {
    core,
    context,
    page: undefined,
    origin,
    url: `${origin}/index.html`,
    calls: [],
    dialogCalls: [],
    listened: new Set(),
    pageErrors: [],
    consoleErrors: [],

    setPickedFolder(folder) {
      pickedFolder = folder;
    },

    /**
     * Answers the page's `cmd` with `await fn(args)` instead of the core; a
     * throw is a refusal with the thrown text. `fn` null restores the core.
     */
    overrideCommand(cmd, fn) {
      if (fn) overrides.set(cmd, fn);
      else overrides.delete(cmd);
    },

    /**
     * Passes the page's `cmd` on to the core once `after` (a promise) has
     * settled, and calls `answered(args)` as the core's answer or refusal
     * goes back to the page: for answers that must come late, or be counted.
     */
    relayCommand(cmd, { after = null, answered = () => {} } = {}) {
      app.overrideCommand(cmd, async (args) => {
        await after;
        const answer = await core.call(cmd, args ?? undefined);
        answered(args);
        if (answer.ok) return answer.value;
        throw answer.error;
      });
    },

    /** Resolves once the page has subscribed to `event`. */
    waitForListener(event, timeoutMs = DEFAULT_TIMEOUT_MS) {
      if (app.listened.has(event)) return Promise.resolve();
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`the page did not listen to ${event}`)), timeoutMs);
        listenedWaiters.push({ event, resolve: () => (clearTimeout(timer), resolve()) });
      });
    },

    async load() {
      await app.page.goto(app.url, { waitUntil: 'load' });
    },

    /** Writes a PNG of the page to VIDORA_ARTIFACTS; returns its path. */
    async screenshot(name) {
      await mkdir(ARTIFACTS, { recursive: true });
      const file = path.join(ARTIFACTS, `${safeName(name)}.png`);
      await app.page.screenshot({ path: file });
      return file;
    },

    /** Closes the page, then the core (end of input); resolves with the core's {code, signal}. */
    async close() {
      closing ??= (async () => {
        stopEvents();
        await context.close().catch(() => {});
        const ended = await core.close();
        // The browser may keep its connections open; they must not hold the close.
        const closed = new Promise((resolve) => server.close(resolve));
        server.closeAllConnections();
        await closed;
        return ended;
      })();
      return closing;
    },
  };

  // Events go to the page one after another, in the order the core sent
  // them, and answers wait behind the events sent before them.
  let delivery = Promise.resolve();
  try {
    await context.exposeBinding('__vidoraBridgeCall', async (_source, kind, ...args) => {
      if (kind === 'invoke') {
        const [cmd, callArgs] = args;
        app.calls.push({ cmd, args: callArgs });
        const override = overrides.get(cmd);
        if (override) {
          try {
            return { ok: true, value: (await override(callArgs)) ?? null };
          } catch (error) {
            return { ok: false, error: error instanceof Error ? error.message : error };
          }
        }
        const answer = await core.call(cmd, callArgs ?? undefined);
        // As a shell does: the answer reaches the page after every event
        // the core sent before it.
        await delivery;
        return answer.ok ? { ok: true, value: answer.value } : { ok: false, error: answer.error };
      }
      if (kind === 'listen') {
        const [event] = args;
        app.listened.add(event);
        for (const waiter of listenedWaiters.filter((w) => w.event === event)) waiter.resolve();
        listenedWaiters.splice(0, Infinity, ...listenedWaiters.filter((w) => w.event !== event));
        return null;
      }
      if (kind === 'appVersion') {
        // The shell's own version query: the same text as app_version, but not
        // a command call of the page, so it stays out of app.calls.
        const answer = await core.call('app_version');
        return answer.ok ? { ok: true, value: answer.value } : { ok: false, error: answer.error };
      }
      if (kind === 'openDialog') {
        app.dialogCalls.push(args[0]);
        return pickedFolder;
      }
      throw new Error(`unknown bridge call ${kind}`);
    });
    await context.addInitScript(installBridge);
    for (const script of initScripts) await context.addInitScript(script);

    // Only the events the page subscribed to, as a shell delivers them.
    stopEvents = core.onEvent(({ event, payload }) => {
      if (!app.listened.has(event)) return;
      delivery = delivery
        .then(() => app.page.evaluate(([name, value]) => window.__vidoraDeliver(name, value), [
          event,
          payload,
        ]))
        .catch(() => {}); // the page navigated or closed meanwhile: the event is lost, as in a window
    });

    app.page = await context.newPage();
    app.page.on('pageerror', (error) => app.pageErrors.push(error));
    app.page.on('console', (message) => {
      if (message.type() === 'error') app.consoleErrors.push(message.text());
    });
    if (load) await app.load();
  } catch (error) {
    await app.close();
    throw error;
  }
  return app;
}
