// The export and summary flow in the real browser against the real core:
// the request the page builds, the progress it shows, the done view with the
// core's summary, a cancelled batch and a refused start.
import assert from 'node:assert/strict';
import { readdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { makeClip, makeClipFolder } from './clips.mjs';
import { openApp } from './driver.mjs';
import {
  activeView,
  deliver,
  hasClass,
  importFolder,
  makeMarkedCopy,
  megabytes,
  pageVideos,
  stepper,
  textOf,
  waitForText,
  waitUntil,
} from './page_helpers.mjs';

const callsOf = (app, cmd) => app.calls.filter((call) => call.cmd === cmd);
const lastEvent = (app, name) => app.core.events.filter((message) => message.event === name).at(-1)?.payload;
const roundedPercent = (value) => `${Math.floor(value + 0.5)}%`;

test('an export to a chosen folder shows its progress, then the core summary', async (t) => {
  const folder = await makeClipFolder(t);
  const out = await makeClipFolder(t, 'vidora-out-');
  const broken = '<img src=x onerror=window.__pwned=1>.mp4';
  await makeClip(folder, 'a.mp4', { fps: 25 });
  const b = await makeClip(folder, 'b.mp4', { fps: 60, hue: 90 });
  await makeMarkedCopy(b, folder, 'c.mp4');
  await makeClip(folder, broken, { hue: 200 });
  const app = await openApp();
  t.after(() => app.close());
  const { page } = app;
  await importFolder(app, folder);
  const videos = await pageVideos(page);

  // The user's choices, all of which the request must carry.
  await page.click('#slow-section .slow-opt');
  await page.click('#preset-grid .preset-card:has-text("Cine Quente")');
  await page.locator('#slider-intensity').fill('40');
  await page.click('#sharpness-group .seg[data-sharp="strong"]');
  await page.click('#size-mode-group .seg[data-size="light"]');
  assert.equal(await textOf(page, 'out-size-hint'), 'Leve (menor tamanho)');
  assert.equal(await textOf(page, 'intensity-val'), '40%');

  // The scanned file disappears before the export: that video fails alone.
  await rm(path.join(folder, broken));

  app.setPickedFolder(out);
  await page.click('#btn-start-export');
  await page.waitForSelector('#view-done.active');
  const summary = await app.core.waitForEvent('batch-done');

  assert.deepEqual(app.dialogCalls.at(-1), {
    directory: true,
    multiple: false,
    title: 'Escolha a pasta de destino para os vídeos exportados',
  });
  const [start] = callsOf(app, 'start_batch_export');
  assert.deepEqual(Object.keys(start.args.req), [
    'destDir',
    'presetId',
    'intensity',
    'sharpness',
    'sizeMode',
    'slowAll',
    'videos',
  ]);
  assert.deepEqual(start.args.req, {
    destDir: out,
    presetId: 'cine_quente',
    intensity: 0.4,
    sharpness: 'strong',
    sizeMode: 'light',
    slowAll: true,
    videos,
  });

  // The export view was left showing the last progress the core sent.
  const progress = lastEvent(app, 'batch-progress');
  assert.ok(progress, 'the core reported progress');
  const exportView = await page.evaluate(() =>
    Object.fromEntries(
      [
        'export-encoder-badge',
        'export-stage-sub',
        'exp-counter',
        'exp-overall-pct',
        'exp-file-pct',
        'exp-current-name',
        'exp-out-name',
        'exp-speed',
        'exp-saved',
      ].map((id) => [id, document.getElementById(id).textContent]),
    ),
  );
  const saved = 1 - progress.outputBytesDone / progress.inputBytesDone;
  assert.deepEqual(exportView, {
    'export-encoder-badge': progress.encoderLabel || 'Processando',
    'export-stage-sub': progress.stage,
    'exp-counter': `${progress.currentIndex} / ${progress.totalFiles}`,
    'exp-overall-pct': roundedPercent(progress.overallPercent),
    'exp-file-pct': roundedPercent(progress.filePercent),
    'exp-current-name': progress.currentFileName,
    'exp-out-name': progress.outputFileName,
    'exp-speed': progress.speedLabel,
    'exp-saved':
      Math.floor(saved * 100 + 0.5) > 0
        ? `-${Math.floor(saved * 100 + 0.5)}% (${megabytes(progress.outputBytesDone)})`
        : megabytes(progress.outputBytesDone),
  });
  assert.equal(
    await page.evaluate(() => document.getElementById('bar-overall').style.width),
    `${progress.overallPercent}%`,
  );

  // The done view: the core's counts, sizes, slow-motion outcome and errors.
  assert.equal(summary.cancelled, false);
  assert.equal(summary.exportedCount, 3);
  assert.equal(summary.errors.length, 1);
  assert.ok(summary.errors[0].startsWith(`${broken}: `), summary.errors[0]);
  const done = await page.evaluate(() =>
    Object.fromEntries(
      ['done-icon', 'done-title', 'done-subtitle', 'done-count', 'done-time', 'done-size', 'done-slow-line'].map(
        (id) => [id, document.getElementById(id).textContent],
      ),
    ),
  );
  assert.deepEqual(done, {
    'done-icon': '!',
    'done-title': 'Lote exportado com falhas',
    'done-subtitle': `${summary.encoderLabel} · Salvo em ${out}`,
    'done-count': '3 vídeo(s)',
    'done-time': `${summary.elapsedSec.toFixed(1)}s`,
    'done-size': `${megabytes(summary.totalInputBytes)} → ${megabytes(summary.totalOutputBytes)}`,
    'done-slow-line':
      'Slow-motion 50%: aplicado em 1 vídeo de 3. 1 vídeo já em slow (só exportado); ' +
      '1 vídeo com menos de 59 fps (só exportado).',
  });
  assert.equal(await hasClass(page, 'done-errors', 'hidden'), false);
  assert.deepEqual(
    await page.evaluate(() => [...document.getElementById('done-errors').children].map((line) => line.textContent)),
    summary.errors,
  );
  assert.equal(await page.evaluate(() => document.querySelectorAll('img').length), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.deepEqual(await stepper(page), [
    { active: false, done: true },
    { active: false, done: true },
    { active: true, done: true },
  ]);
  assert.equal((await readdir(out)).filter((name) => name.endsWith('.mp4')).length, 3);

  // "Abrir pasta de destino" asks the core to open the folder of this export.
  app.overrideCommand('open_folder', () => null);
  await page.click('#btn-open-dest');
  await waitUntil(() => callsOf(app, 'open_folder').length > 0);
  assert.deepEqual(callsOf(app, 'open_folder').at(-1), { cmd: 'open_folder', args: { path: out } });
  assert.deepEqual(app.pageErrors, []);
});

test('the done view tells a batch with failures from one that succeeded', async (t) => {
  // Files that only look like videos are listed, and fail in the export.
  const fake = async (folder, name) => writeFile(path.join(folder, name), 'not a video');
  const outcomes = [
    ['every video failed', [fake, fake, fake], '!', 'Nenhum vídeo foi exportado', 0, 3],
    ['some videos failed', [makeClip, fake], '!', 'Lote exportado com falhas', 1, 1],
    ['every video exported', [makeClip, makeClip], '✓', 'Lote exportado com sucesso', 2, 0],
  ];
  const app = await openApp();
  t.after(() => app.close());
  const { page } = app;
  for (const [label, makers, icon, title, exported, failed] of outcomes) {
    const folder = await makeClipFolder(t);
    const out = await makeClipFolder(t, 'vidora-out-');
    for (const [i, make] of makers.entries()) await make(folder, `${'abc'[i]}.mp4`);
    await importFolder(app, folder);
    app.setPickedFolder(out);
    const batches = app.core.events.filter((message) => message.event === 'batch-done').length;
    await page.click('#btn-start-export');
    await waitUntil(() => app.core.events.filter((message) => message.event === 'batch-done').length > batches);
    await page.waitForSelector('#view-done.active');
    const summary = lastEvent(app, 'batch-done');
    assert.deepEqual(
      [summary.cancelled, summary.exportedCount, summary.errors.length],
      [false, exported, failed],
      label,
    );
    assert.deepEqual(
      await page.evaluate(() =>
        ['done-icon', 'done-title', 'done-count'].map((id) => document.getElementById(id).textContent),
      ),
      [icon, title, `${exported} vídeo(s)`],
      label,
    );
    assert.deepEqual(
      await page.evaluate(() => [...document.getElementById('done-errors').children].map((line) => line.textContent)),
      summary.errors,
      label,
    );
    assert.equal(await hasClass(page, 'done-errors', 'hidden'), failed === 0, label);
    assert.deepEqual(
      await page.evaluate(() => [...document.querySelectorAll('.done-actions button')].map((b) => b.textContent)),
      ['Abrir pasta de destino', 'Voltar aos filtros', 'Novo lote'],
      label,
    );
    await page.click('#btn-new-batch');
    await page.waitForSelector('#view-home.active');
  }
  assert.deepEqual(app.pageErrors, []);
});

test('a cancelled batch ends in the done view as cancelled', async (t) => {
  const folder = await makeClipFolder(t);
  const out = await makeClipFolder(t, 'vidora-out-');
  // Long enough that the cancel arrives while the first videos are encoding.
  for (const name of ['a.mp4', 'b.mp4', 'c.mp4']) {
    await makeClip(folder, name, { width: 640, height: 360, seconds: 12 });
  }
  const app = await openApp();
  t.after(() => app.close());
  const { page } = app;
  await importFolder(app, folder);

  app.setPickedFolder(out);
  await page.click('#btn-start-export');
  await page.waitForSelector('#view-export.active');
  // Cancel once the page shows the batch's first progress.
  await page.waitForFunction(() => document.getElementById('exp-speed').textContent !== 'Iniciando...');
  await page.click('#btn-cancel-export');
  await page.waitForSelector('#view-done.active');
  const summary = await app.core.waitForEvent('batch-done');

  assert.deepEqual(callsOf(app, 'cancel_batch_export'), [{ cmd: 'cancel_batch_export', args: undefined }]);
  assert.equal(summary.cancelled, true);
  assert.equal(await textOf(page, 'done-icon'), '!');
  assert.equal(await textOf(page, 'done-title'), 'Exportação cancelada');
  assert.equal(await textOf(page, 'done-count'), `${summary.exportedCount} vídeo(s)`);
  assert.equal(await textOf(page, 'done-slow-line'), 'Slow-motion 50%: desligado.');
  assert.equal(await hasClass(page, 'done-errors', 'hidden'), summary.errors.length === 0);
  assert.deepEqual(app.pageErrors, []);
});

test('a cancelled destination picker or a refused start leaves the preview', async (t) => {
  const folder = await makeClipFolder(t);
  const out = await makeClipFolder(t, 'vidora-out-');
  await makeClip(folder, 'a.mp4');
  const app = await openApp();
  t.after(() => app.close());
  const { page } = app;
  await importFolder(app, folder);

  app.setPickedFolder(null);
  await page.click('#btn-start-export');
  await waitUntil(() => app.dialogCalls.length === 2);
  assert.equal(app.dialogCalls.at(-1).title, 'Escolha a pasta de destino para os vídeos exportados');
  assert.equal(await activeView(page), 'preview');

  app.overrideCommand('start_batch_export', () => {
    throw 'Nenhum vídeo na fila para exportar.';
  });
  app.setPickedFolder(out);
  await page.click('#btn-start-export');
  await waitForText(page, 'toast', 'Não foi possível iniciar a exportação: Nenhum vídeo na fila para exportar.');
  assert.equal(await hasClass(page, 'toast', 'hidden'), false);
  await page.waitForSelector('#view-preview.active');
  assert.equal(await activeView(page), 'preview');
  assert.equal(await page.evaluate(() => state.destDir), out);
  // Only the second try reached the core: the cancelled picker started nothing.
  assert.equal(callsOf(app, 'start_batch_export').length, 1);
  assert.deepEqual(app.pageErrors, []);
});

test('a later export opens with the start texts in its boxes and their tooltips', async (t) => {
  const folder = await makeClipFolder(t);
  await makeClip(folder, 'a.mp4');
  const app = await openApp({ pickFolder: folder });
  t.after(() => app.close());
  const { page } = app;
  await importFolder(app, folder);
  app.overrideCommand('start_batch_export', () => null);
  const boxes = () =>
    page.evaluate(() =>
      ['export-encoder-badge', 'exp-current-name', 'exp-out-name'].map((id) => {
        const box = document.getElementById(id);
        return [box.textContent, box.title];
      }),
    );

  for (const batch of [1, 2]) {
    await page.click('#btn-start-export');
    await page.waitForSelector('#view-export.active');
    assert.deepEqual(
      await boxes(),
      [
        ['Detectando GPU...', ''],
        ['Preparando...', 'Preparando...'],
        ['vidora000001.mp4', 'vidora000001.mp4'],
      ],
      `batch ${batch}`,
    );
    await deliver(page, 'batch-progress', {
      currentIndex: 1,
      totalFiles: 1,
      currentFileName: 'b.mp4',
      outputFileName: 'vidora000008.mp4',
      filePercent: 100,
      overallPercent: 100,
      speedLabel: '2.0x',
      encoderLabel: 'CPU (x264)',
      inputBytesDone: 0,
      outputBytesDone: 0,
      stage: 'Exportando 1 vídeo',
      activeWorkers: 1,
    });
    assert.deepEqual(await boxes(), [
      ['CPU (x264)', ''],
      ['b.mp4', 'b.mp4'],
      ['vidora000008.mp4', 'vidora000008.mp4'],
    ]);
    await deliver(page, 'batch-done', {
      exportedCount: 1,
      failedCount: 0,
      cancelled: false,
      elapsedSec: 1,
      totalInputBytes: 0,
      totalOutputBytes: 0,
      destDir: folder,
      encoderLabel: 'CPU (x264)',
      errors: [],
      slowEnabled: false,
      slowAppliedCount: 0,
      slowAlreadyCount: 0,
      slowLowFpsCount: 0,
    });
    await page.waitForSelector('#view-done.active');
    await page.click('#btn-back-preview');
  }
  assert.deepEqual(app.pageErrors, []);
});

test('a page loaded during a batch goes to the export view at its next progress', async (t) => {
  const app = await openApp();
  t.after(() => app.close());
  const { page } = app;
  await page.waitForSelector('#view-home.active');
  await deliver(page, 'batch-progress', {
    currentIndex: 2,
    totalFiles: 3,
    currentFileName: 'b.mp4',
    outputFileName: 'vidora000002.mp4',
    filePercent: 40,
    overallPercent: 46.66,
    speedLabel: '2.0x',
    encoderLabel: 'CPU (x264)',
    inputBytesDone: 0,
    outputBytesDone: 0,
    stage: 'Exportando 3 vídeos',
    activeWorkers: 1,
  });
  await page.waitForSelector('#view-export.active');
  assert.equal(await page.evaluate(() => document.getElementById('exp-counter').textContent), '2 / 3');
  assert.deepEqual(app.pageErrors, []);
});
