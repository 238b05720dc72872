// The test driver's bridge against the real core and the page the program
// carries: what every page test builds on.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { test } from 'node:test';

import { makeClip, makeClipFolder } from './clips.mjs';
import { PAGE_PATHS, openApp } from './driver.mjs';

const UI_FOLDER = new URL('../../ui/', import.meta.url);

test('the page is served from the files the program carries', async (t) => {
  const app = await openApp({ load: false });
  t.after(() => app.close());
  const statuses = new Map();
  app.page.on('response', (response) => statuses.set(new URL(response.url()).pathname, response.status()));
  await app.load();

  // The markup pulls in the other three files by relative paths.
  assert.deepEqual(
    PAGE_PATHS.map((pagePath) => [pagePath, statuses.get(pagePath)]),
    PAGE_PATHS.map((pagePath) => [pagePath, 200]),
  );
  const served = await app.page.evaluate(
    (paths) =>
      Promise.all(
        paths.map(async (p) => Array.from(new Uint8Array(await (await fetch(p.slice(1))).arrayBuffer()))),
      ),
    PAGE_PATHS,
  );
  for (const [index, pagePath] of PAGE_PATHS.entries()) {
    const source = await readFile(new URL(pagePath.slice(1), UI_FOLDER));
    assert.ok(source.equals(Buffer.from(served[index])), `${pagePath} differs from ui/`);
  }
  const other = await app.page.evaluate(() => fetch('/ui/app.js').then((r) => r.status));
  assert.equal(other, 404);
  assert.deepEqual(Object.keys(await app.page.evaluate(() => window.vidoraBridge)).sort(), [
    'appVersion',
    'invoke',
    'listen',
    'openDialog',
  ]);
  assert.deepEqual(app.pageErrors, []);

  const picture = await readFile(await app.screenshot('bridge-page-loaded'));
  assert.ok(picture.subarray(0, 8).equals(Buffer.from('\x89PNG\r\n\x1a\n', 'latin1')), 'a PNG');
  // Closing ends the core as a closed window does, not by a kill.
  assert.deepEqual(await app.close(), { code: 0, signal: null });
});

test('invoke answers with the command value and rejects with its error text', async (t) => {
  const app = await openApp();
  t.after(() => app.close());
  const version = await app.core.invoke('app_version');
  assert.match(version, /^\d+\.\d+\.\d+$/);

  const answers = await app.page.evaluate(async () => ({
    invoked: await window.vidoraBridge.invoke('app_version'),
    queried: await window.vidoraBridge.appVersion(),
    refused: await window.vidoraBridge.invoke('no_such_command', {}).then(
      () => null,
      (error) => ({ type: typeof error, text: error }),
    ),
  }));
  assert.equal(answers.invoked, version);
  assert.equal(answers.queried, version);
  // The rejection is the core's text itself, not an Error made from it.
  assert.equal(answers.refused.type, 'string');
  assert.match(answers.refused.text, /unknown command/);
  // The version query is the shell's, not a command call of the page.
  const pageCalls = app.calls.filter((call) => call.cmd === 'app_version' || call.cmd === 'no_such_command');
  assert.deepEqual(pageCalls, [
    { cmd: 'app_version', args: undefined },
    { cmd: 'no_such_command', args: {} },
  ]);
});

test('listen handlers get the events of a batch in the order the core sent them', async (t) => {
  const clips = await makeClipFolder(t);
  const out = await makeClipFolder(t, 'vidora-out-');
  await makeClip(clips, 'a.mp4', { width: 64, height: 64, seconds: 0.2 });
  const app = await openApp();
  t.after(() => app.close());

  const received = await app.page.evaluate(
    async ({ folder, destDir }) => {
      const bridge = window.vidoraBridge;
      const events = [];
      let finished;
      const done = new Promise((resolve) => (finished = resolve));
      await bridge.listen('batch-done', (event) => {
        events.push(event);
        finished();
      });
      await bridge.listen('batch-progress', (event) => events.push(event));
      const videos = await bridge.invoke('scan_folder', { path: folder });
      await bridge.invoke('start_batch_export', {
        req: {
          destDir,
          presetId: 'esporte_vivo',
          intensity: 1.0,
          sharpness: 'precise',
          sizeMode: 'light',
          slowAll: false,
          videos,
        },
      });
      await done;
      return events;
    },
    { folder: clips, destDir: out },
  );

  const fromCore = app.core.events.filter((e) => e.event === 'batch-progress' || e.event === 'batch-done');
  assert.deepEqual(received, fromCore);
  assert.ok(received.length >= 2, 'progress before the summary');
  assert.equal(received.at(-1).event, 'batch-done');
  assert.equal(received.at(-1).payload.destDir, out);
  assert.equal(received.at(-1).payload.exportedCount, 1);
  assert.equal(received[0].payload.totalFiles, 1);
});

test('openDialog answers the folder the test picked, or null', async (t) => {
  const app = await openApp({ pickFolder: '/clips/first' });
  t.after(() => app.close());
  const pick = (options) => app.page.evaluate((o) => window.vidoraBridge.openDialog(o), options);

  assert.equal(await pick({ directory: true }), '/clips/first');
  app.setPickedFolder('/clips/pasta com espaço');
  assert.equal(await pick({ directory: true, multiple: false }), '/clips/pasta com espaço');
  app.setPickedFolder(null);
  assert.equal(await pick({ directory: true }), null);
  assert.deepEqual(app.dialogCalls, [
    { directory: true },
    { directory: true, multiple: false },
    { directory: true },
  ]);
});
