// One folder after another in the real browser against the real core: every
// scan numbers its videos from v0001, so what the page plays, stores and
// shows for a video must belong to the list that is installed, not to an
// earlier one with the same ids; and a list that comes while a batch runs
// waits for the batch's end.
import assert from 'node:assert/strict';
import { appendFile, readdir, stat, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { makeClip, makeClipFolder } from './clips.mjs';
import { openApp } from './driver.mjs';
import { gatedTools } from './gated_tools.mjs';
import {
  activeView,
  frameColour,
  importFolder,
  pageVideos,
  textOf,
  videoRows,
  waitForFrame,
  waitForText,
  waitUntil,
} from './page_helpers.mjs';

const callsOf = (app, cmd) => app.calls.filter((call) => call.cmd === cmd);

// Pads every file with an empty "free" box, which players skip, to one size:
// same-sized files leave a media cache nothing but the address to go by.
async function padToOneSize(files) {
  const sizes = await Promise.all(files.map(async (file) => (await stat(file)).size));
  const size = Math.max(...sizes) + 8;
  for (const [i, file] of files.entries()) {
    const box = Buffer.alloc(size - sizes[i]);
    box.writeUInt32BE(box.length, 0);
    box.write('free', 4, 'latin1');
    await appendFile(file, box);
  }
}

// Every scan calls its first video v0001, so the clips of these folders share
// their stream address, and their compatible copies share theirs.
for (const { codec, through } of [
  { codec: 'h264', through: 'its stream' },
  { codec: 'hevc', through: 'its compatible copy' },
]) {
  test(`each new folder shows its own clip through ${through} where an earlier one had the same name and size`, async (t) => {
    const folders = [];
    for (const [colour, channel] of [['red', 0], ['blue', 2], ['lime', 1]]) {
      const folder = await makeClipFolder(t);
      folders.push({ folder, colour, channel, file: await makeClip(folder, 'x.mp4', { codec, colour }) });
    }
    await padToOneSize(folders.map(({ file }) => file));
    const app = await openApp();
    t.after(() => app.close());
    const { page } = app;

    for (const [index, { file, colour, channel }] of folders.entries()) {
      app.setPickedFolder(path.dirname(file));
      await page.click(index === 0 ? '#btn-pick-source' : '#btn-change-folder');
      await page.waitForFunction(
        ([path, copy]) => {
          const video = document.getElementById('source-video');
          return state.videos[0]?.path === path && video.src.includes('_proxy') === copy && video.readyState >= 2;
        },
        [file, codec === 'hevc'],
      );
      assert.equal(await textOf(page, 'current-video-name'), '1/1 · x.mp4');
      const rgb = await frameColour(page);
      assert.ok(
        rgb.every((value, c) => (c === channel ? value > 180 : value < 80)),
        `folder ${index + 1} should show ${colour}, shows rgb(${rgb})`,
      );
    }
    assert.deepEqual(app.pageErrors, []);
  });
}

test('answers asked about the earlier folder do not land on the new one', async (t) => {
  // The ids repeat: v0001 and v0002 in both folders.
  const old = await makeClipFolder(t);
  await makeClip(old, 'a.mp4', { colour: '0x181818' });
  await writeFile(path.join(old, 'b.mp4'), 'not a video'); // its copy is refused
  const fresh = await makeClipFolder(t);
  await makeClip(fresh, 'a.mp4', { colour: '0xe8e8e8' });
  await makeClip(fresh, 'b.mp4', { hue: 120 });
  const tools = await gatedTools(t, old);
  const app = await openApp({ program: tools.program });
  t.after(() => app.close());
  const { page } = app;
  // The core's own answers, counted as they go to the page.
  const answered = [];
  for (const cmd of ['analyze_video', 'prepare_preview_proxy']) {
    app.relayCommand(cmd, { answered: ({ id }) => answered.push(`${cmd} ${id}`) });
  }

  // The old folder's analyses and its refused copy wait in ffmpeg.
  await importFolder(app, old);
  await page.click('#btn-next-video');
  await waitForText(page, 'current-video-name', '2/2 · b.mp4');
  await waitUntil(() => callsOf(app, 'prepare_preview_proxy').length === 1);
  assert.deepEqual(answered, []);

  app.setPickedFolder(fresh);
  await page.click('#btn-change-folder');
  await page.waitForFunction((file) => state.videos[0].path === file, path.join(fresh, 'a.mp4'));
  await page.waitForFunction(() => state.autoCache.has('v0001'));
  await page.click('#btn-next-video');
  await waitForText(page, 'current-video-name', '2/2 · b.mp4');
  await page.waitForFunction(() => state.autoCache.has('v0002'));

  // Now the old answers come, after the new folder's own.
  tools.open();
  await waitUntil(() => answered.length === 5);
  await page.evaluate(() => window.vidoraBridge.invoke('get_presets')); // one more round trip through the page
  const fresh1 = await app.core.invoke('analyze_video', { id: 'v0001' });
  const fresh2 = await app.core.invoke('analyze_video', { id: 'v0002' });
  assert.deepEqual(await page.evaluate(() => Object.fromEntries(state.autoCache)), { v0001: fresh1, v0002: fresh2 });
  assert.equal(await textOf(page, 'auto-analysis-text'), `Automático: ${fresh2.summary}`);
  assert.equal(await page.evaluate(() => state.proxyFailures.size), 0);
  await waitForFrame(page);
  await page.click('#btn-prev-video');
  await waitForText(page, 'current-video-name', '1/2 · a.mp4');
  assert.equal(await textOf(page, 'auto-analysis-text'), `Automático: ${fresh1.summary}`);
  assert.ok(fresh1.avgLuma > 160, 'the bright clip of the new folder was analysed');
  assert.deepEqual(app.pageErrors, []);
});

test('a folder listed while a batch runs waits for its end; the batch goes on to its done view', async (t) => {
  const folder = await makeClipFolder(t);
  await makeClip(folder, 'a.mp4');
  await makeClip(folder, 'b.mp4', { hue: 120 });
  const next = await makeClipFolder(t);
  await makeClip(next, 'z.mp4', { hue: 240 });
  const out = await makeClipFolder(t, 'vidora-out-');
  // The batch's encodes of the first folder wait in ffmpeg until the gate opens.
  const tools = await gatedTools(t, folder);
  const app = await openApp({ program: tools.program });
  t.after(() => app.close());
  const { page } = app;
  await importFolder(app, folder);

  // "Trocar pasta", then "Exportar lote" before the scan has answered.
  let answerScan;
  let scanAnswered = false;
  app.relayCommand('scan_folder', {
    after: new Promise((resolve) => (answerScan = resolve)),
    answered: () => (scanAnswered = true),
  });
  app.setPickedFolder(next);
  await page.click('#btn-change-folder');
  await waitUntil(() => callsOf(app, 'scan_folder').length === 2);
  app.setPickedFolder(out);
  await page.click('#btn-start-export');
  await page.waitForSelector('#view-export.active');
  await waitUntil(() => callsOf(app, 'start_batch_export').length === 1);

  answerScan();
  await waitUntil(() => scanAnswered);
  await page.evaluate(() => window.vidoraBridge.invoke('get_presets')); // one more round trip through the page
  assert.ok(!app.core.events.some(({ event }) => event === 'batch-done'), 'the batch is still running');
  assert.equal(await activeView(page), 'export');
  assert.equal(await textOf(page, 'current-video-name'), '1/2 · a.mp4');

  tools.open();
  await page.waitForSelector('#view-done.active');
  const summary = await app.core.waitForEvent('batch-done');
  assert.equal(summary.exportedCount, 2, 'the batch of the old list ran to its end');
  assert.equal(await textOf(page, 'done-count'), '2 vídeo(s)');
  assert.equal((await readdir(out)).filter((name) => name.endsWith('.mp4')).length, 2);
  assert.equal(await page.evaluate(() => document.getElementById('source-video').paused), true);

  // The list that waited is the one the filters show now, paused as ever.
  await page.click('#btn-back-preview');
  assert.equal(await activeView(page), 'preview');
  assert.equal(await textOf(page, 'current-video-name'), '1/1 · z.mp4');
  assert.deepEqual((await videoRows(page)).map((row) => row.name), ['1 · z.mp4']);
  assert.equal(await textOf(page, 'btn-start-export'), 'Exportar 1 vídeo');
  await waitForFrame(page);
  assert.equal(await page.evaluate(() => document.getElementById('source-video').paused), true);
  assert.equal(
    new URL(await page.evaluate(() => document.getElementById('source-video').src)).pathname,
    new URL((await pageVideos(page))[0].streamUrl).pathname,
  );
  assert.deepEqual(app.pageErrors, []);
});

test('a folder listed while a start is being refused comes with the return to the filters', async (t) => {
  const folder = await makeClipFolder(t);
  await makeClip(folder, 'a.mp4');
  const next = await makeClipFolder(t);
  await makeClip(next, 'z.mp4', { hue: 240 });
  const app = await openApp();
  t.after(() => app.close());
  const { page } = app;
  await importFolder(app, folder);

  // The scan answers once the export view is open, and the start is refused
  // once the new list has reached the page.
  let startAsked;
  let scanAnswered;
  const listArrived = new Promise((resolve) => (scanAnswered = resolve));
  app.relayCommand('scan_folder', {
    after: new Promise((resolve) => (startAsked = resolve)),
    answered: () => scanAnswered(),
  });
  let titleMeanwhile = null;
  app.overrideCommand('start_batch_export', async () => {
    startAsked();
    await listArrived;
    await page.evaluate(() => window.vidoraBridge.invoke('get_presets')); // one more round trip through the page
    titleMeanwhile = await textOf(page, 'current-video-name');
    throw 'Nenhum vídeo na fila para exportar.';
  });
  app.setPickedFolder(next);
  await page.click('#btn-change-folder');
  await waitUntil(() => callsOf(app, 'scan_folder').length === 2);
  app.setPickedFolder(folder);
  await page.click('#btn-start-export');

  await waitForText(page, 'toast', 'Não foi possível iniciar a exportação: Nenhum vídeo na fila para exportar.');
  assert.equal(titleMeanwhile, '1/1 · a.mp4', 'the export view kept the old list');
  await waitForText(page, 'current-video-name', '1/1 · z.mp4');
  assert.equal(await activeView(page), 'preview');
  assert.deepEqual((await videoRows(page)).map((row) => row.name), ['1 · z.mp4']);
  await waitForFrame(page);
  assert.deepEqual(app.pageErrors, []);
});
