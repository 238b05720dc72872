// The preview player in the real browser against the real core: the colour
// choices and the divider as the renderer receives them, the compatible copy
// of a video the browser cannot play, and the page without WebGL 2.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { makeClip, makeClipFolder, makeSoundClip } from './clips.mjs';
import { openApp } from './driver.mjs';
import {
  hasClass,
  importFolder,
  pageVideos,
  shownColour,
  textOf,
  waitForFrame,
  waitForText,
  waitUntil,
} from './page_helpers.mjs';

const callsOf = (app, cmd) => app.calls.filter((call) => call.cmd === cmd);

test('colour choices reach the renderer, moved from neutral by the intensity', async (t) => {
  const folder = await makeClipFolder(t);
  await makeClip(folder, 'a.mp4');
  const app = await openApp();
  t.after(() => app.close());
  const { page } = app;
  await importFolder(app, folder);
  await page.waitForFunction(() => state.autoCache.size === 1);
  const analysis = await page.evaluate(() => [...state.autoCache.values()][0]);
  const params = () => page.evaluate(() => glPlayer.params);
  const near = (actual, expected, label) => assert.ok(Math.abs(actual - expected) < 1e-6, `${label}: ${actual}`);

  // The automatic look uses this video's analysis, with the chosen sharpness.
  assert.equal(await textOf(page, 'auto-analysis-text'), `Automático: ${analysis.summary}`);
  near((await params()).contrast, analysis.params.contrast, 'auto contrast');
  near((await params()).sharpness, 0.8, 'auto sharpness');

  await page.click('#preset-grid .preset-card:has-text("P&B Contraste")');
  assert.deepEqual(
    await page.evaluate(() => [...document.querySelectorAll('#preset-grid .preset-card.selected .p-name')].map((n) => n.textContent)),
    ['P&B Contraste'],
  );
  assert.equal(
    await textOf(page, 'auto-analysis-text'),
    'P&B Contraste: Preto e branco de alto impacto com pretos sólidos e detalhe acentuado.',
  );
  await page.locator('#slider-intensity').fill('50');
  assert.equal(await textOf(page, 'intensity-val'), '50%');
  let p = await params();
  near(p.saturation, 0.5, 'half of saturation 0');
  near(p.contrast, 1.12, 'half of contrast 1.24');
  near(p.sharpness, 0.8, 'sharpness from the buttons, not the preset');

  await page.click('#sharpness-group .seg[data-sharp="off"]');
  assert.deepEqual(
    await page.evaluate(() => [...document.querySelectorAll('#sharpness-group .seg.active')].map((b) => b.dataset.sharp)),
    ['off'],
  );
  p = await params();
  near(p.sharpness, 0, 'sharpness off');
  await page.locator('#slider-intensity').fill('0');
  p = await params();
  assert.deepEqual(
    [p.brightness, p.contrast, p.gamma, p.saturation, p.vibrance, p.temperature, ...p.shadowRgb, ...p.highlightRgb],
    [0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0],
  );
  assert.deepEqual(app.pageErrors, []);
});

test('the before/after divider follows the mouse within the picture; B holds the original', async (t) => {
  const folder = await makeClipFolder(t);
  await makeClip(folder, 'a.mp4', { width: 320, height: 180 });
  const app = await openApp();
  t.after(() => app.close());
  const { page } = app;
  await importFolder(app, folder);
  await waitForFrame(page);
  await page.waitForFunction(() => document.getElementById('gl-canvas').width === 320);

  const geometry = () =>
    page.evaluate(() => {
      const box = (id) => document.getElementById(id).getBoundingClientRect();
      const line = box('split-line');
      return { canvas: box('gl-canvas'), stage: box('player-stage'), lineCentre: line.left + line.width / 2 };
    });
  const split = () => page.evaluate(() => [state.splitPos, glPlayer.splitEnabled, glPlayer.splitPos]);

  await page.click('#btn-split-toggle');
  assert.equal(await hasClass(page, 'split-overlay', 'hidden'), false);
  assert.equal(await hasClass(page, 'btn-split-toggle', 'active'), true);
  let g = await geometry();
  assert.ok(Math.abs(g.lineCentre - (g.canvas.left + g.canvas.width / 2)) <= 1, 'the line starts mid-picture');
  assert.deepEqual(await split(), [0.5, true, 0.5]);

  // Dragging: the line stays on the picture even where the stage is wider.
  const y = g.canvas.top + g.canvas.height / 2;
  await page.mouse.move(g.canvas.left + g.canvas.width * 0.25, y);
  await page.mouse.down();
  const [quarter] = await split();
  close(quarter, 0.25);
  g = await geometry();
  assert.ok(Math.abs(g.lineCentre - (g.canvas.left + g.canvas.width * quarter)) <= 1);
  await page.mouse.move(g.stage.left + 2, y);
  assert.deepEqual(await split(), [0.05, true, 0.05]);
  await page.mouse.move(g.stage.right - 2, y);
  assert.deepEqual(await split(), [0.95, true, 0.95]);
  await page.mouse.up();
  await page.mouse.move(g.canvas.left + g.canvas.width / 2, y);
  assert.deepEqual(await split(), [0.95, true, 0.95], 'released: the divider stays');

  await page.click('#btn-split-toggle');
  assert.equal(await hasClass(page, 'split-overlay', 'hidden'), true);
  assert.equal(await page.evaluate(() => glPlayer.splitEnabled), false);

  // Held original: the button while pressed, the B key while down.
  const held = () =>
    page.evaluate(() => [
      glPlayer.showOriginal,
      !document.getElementById('original-pill').classList.contains('hidden'),
      document.getElementById('btn-hold-original').classList.contains('active'),
    ]);
  const button = await rectOf(page, 'btn-hold-original');
  await page.mouse.move(button.left + 5, button.top + 5);
  await page.mouse.down();
  assert.deepEqual(await held(), [true, true, true]);
  await page.mouse.up();
  assert.deepEqual(await held(), [false, false, false]);
  await page.mouse.down();
  await page.mouse.move(button.left - 40, button.top + 5); // leaving the button lets go
  assert.deepEqual(await held(), [false, false, false]);
  await page.mouse.up();
  await page.keyboard.down('b');
  assert.deepEqual(await held(), [true, true, true]);
  await page.keyboard.up('b');
  assert.deepEqual(await held(), [false, false, false]);
  assert.deepEqual(app.pageErrors, []);
});

test('a video the browser cannot play gets its compatible copy, asked once', async (t) => {
  const folder = await makeClipFolder(t);
  await makeClip(folder, 'a.mp4');
  await makeClip(folder, 'b.mp4', { codec: 'hevc', hue: 120 });
  // Not a video at all: ffmpeg cannot make a copy of it either.
  await writeFile(path.join(folder, 'c.mp4'), 'not a video');
  const app = await openApp();
  t.after(() => app.close());
  const { page } = app;
  await importFolder(app, folder);
  const videos = await pageVideos(page);
  await waitForFrame(page);

  await page.click('#btn-next-video');
  await waitForText(page, 'current-video-name', '2/3 · b.mp4');
  await page.waitForFunction(
    (original) => {
      const video = document.getElementById('source-video');
      return video.src !== original && video.readyState >= 2;
    },
    videos[1].streamUrl,
  );
  assert.equal(await hasClass(page, 'proxy-loading', 'hidden'), true);
  assert.deepEqual(callsOf(app, 'prepare_preview_proxy'), [
    { cmd: 'prepare_preview_proxy', args: { id: videos[1].id } },
  ]);
  const copyUrl = await page.evaluate(() => document.getElementById('source-video').src);

  // Back and forth: the copy plays at once, without a second request.
  await page.click('#btn-prev-video');
  await waitForText(page, 'current-video-name', '1/3 · a.mp4');
  await page.click('#btn-next-video');
  await waitForText(page, 'current-video-name', '2/3 · b.mp4');
  await waitForFrame(page);
  assert.equal(await page.evaluate(() => document.getElementById('source-video').src), copyUrl);
  assert.equal(callsOf(app, 'prepare_preview_proxy').length, 1);

  // A refused copy says why in the analysis bar and is not asked again.
  await page.click('#btn-next-video');
  await waitForText(page, 'current-video-name', '3/3 · c.mp4');
  await waitForText(
    page,
    'auto-analysis-text',
    'Prévia indisponível neste codec (Não foi possível gerar a prévia compatível deste vídeo.). ' +
      'A exportação funciona normalmente.',
  );
  assert.equal(await hasClass(page, 'proxy-loading', 'hidden'), true);
  await page.click('#btn-next-video');
  await waitForText(page, 'current-video-name', '1/3 · a.mp4');
  await page.click('#btn-prev-video');
  await waitForText(page, 'current-video-name', '3/3 · c.mp4');
  await page.waitForFunction(() => document.getElementById('source-video').error !== null);
  assert.deepEqual(
    callsOf(app, 'prepare_preview_proxy').map((call) => call.args.id),
    [videos[1].id, videos[2].id],
  );
  assert.deepEqual(app.pageErrors, []);
});

test('each clip shows its own picture or none, never the picture of the clip before', async (t) => {
  const folder = await makeClipFolder(t);
  await makeClip(folder, 'a.mp4', { colour: 'red' });
  // Sound alone in an MP4: the browser plays it and has no picture to give.
  await makeSoundClip(folder, 'b.mp4');
  // HEVC with sound, as phones record: the browser plays the sound and drops
  // the picture it cannot decode, without any error.
  await makeClip(folder, 'c.mp4', { codec: 'hevc', colour: 'blue', sound: true });
  const app = await openApp();
  t.after(() => app.close());
  const { page } = app;
  // The first copy is answered only once the canvas under b's name was seen.
  let releaseCopy;
  const copyReleased = new Promise((resolve) => (releaseCopy = resolve));
  app.relayCommand('prepare_preview_proxy', { after: copyReleased });
  await importFolder(app, folder);
  const videos = await pageVideos(page);
  const canvas = () => shownColour(page, '#gl-canvas');
  const isRed = ([r, g, b]) => r > 150 && g < 80 && b < 80;
  const isBlue = ([r, g, b]) => b > 150 && r < 80 && g < 80;
  const isEmpty = (colour) => colour.every((channel) => channel < 30);
  await waitUntil(async () => isRed(await canvas()));

  await page.keyboard.press('ArrowRight');
  await waitForText(page, 'current-video-name', '2/3 · b.mp4');
  await waitUntil(() => callsOf(app, 'prepare_preview_proxy').length === 1);
  let shown = await canvas();
  assert.ok(isEmpty(shown), `while b's copy is made the canvas shows ${shown}`);
  assert.equal(await hasClass(page, 'proxy-loading', 'hidden'), false);
  // b plays its sound with nothing to draw: the renderer's loop rests.
  const loop = await page.evaluate(async () => {
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    return { paused: document.getElementById('source-video').paused, pending: glPlayer._raf };
  });
  assert.deepEqual(loop, { paused: false, pending: null });

  releaseCopy();
  await waitForText(
    page,
    'auto-analysis-text',
    'Prévia indisponível neste codec (Não foi possível gerar a prévia compatível deste vídeo.). ' +
      'A exportação funciona normalmente.',
  );
  shown = await canvas();
  assert.ok(isEmpty(shown), `without a copy of b the canvas shows ${shown}`);

  await page.keyboard.press('ArrowRight');
  await waitForText(page, 'current-video-name', '3/3 · c.mp4');
  await waitUntil(async () => isBlue(await canvas()));
  assert.ok((await page.evaluate(() => document.getElementById('source-video').src)).includes('_proxy'));
  assert.deepEqual(
    callsOf(app, 'prepare_preview_proxy').map((call) => call.args.id),
    [videos[1].id, videos[2].id],
  );
  assert.deepEqual(app.pageErrors, []);
});

test('a refused copy stays said when the analysis answers after it', async (t) => {
  const folder = await makeClipFolder(t);
  await writeFile(path.join(folder, 'c.mp4'), 'not a video');
  const app = await openApp();
  t.after(() => app.close());
  const { page } = app;
  // The analysis answers only once the refusal is on screen: the order a
  // busy machine gives.
  let releaseAnalysis;
  const refusalShown = new Promise((resolve) => (releaseAnalysis = resolve));
  let analysisAnswered = false;
  app.overrideCommand('analyze_video', async (args) => {
    await refusalShown;
    try {
      return await app.core.invoke('analyze_video', args);
    } finally {
      analysisAnswered = true;
    }
  });
  await importFolder(app, folder);
  const refusal =
    'Prévia indisponível neste codec (Não foi possível gerar a prévia compatível deste vídeo.). ' +
    'A exportação funciona normalmente.';
  await waitForText(page, 'auto-analysis-text', refusal);
  releaseAnalysis();
  await waitUntil(() => analysisAnswered);
  // One more round trip through the page, after the analysis has answered.
  await page.evaluate(() => window.vidoraBridge.invoke('get_presets'));
  assert.equal(await textOf(page, 'auto-analysis-text'), refusal);
  assert.deepEqual(app.pageErrors, []);
});

test('without WebGL 2 everything but the live picture works', async (t) => {
  const folder = await makeClipFolder(t);
  await makeClip(folder, 'a.mp4', { fps: 60 });
  await makeClip(folder, 'b.mp4', { hue: 120 });
  const app = await openApp({
    initScripts: [
      () => {
        const getContext = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
          return kind === 'webgl2' ? null : getContext.call(this, kind, ...rest);
        };
      },
    ],
  });
  t.after(() => app.close());
  const { page } = app;
  assert.equal(await page.evaluate(() => glPlayer.gl), null);
  await importFolder(app, folder);
  await waitForFrame(page);
  await page.click('#preset-grid .preset-card:has-text("Esporte Vivo")');
  await page.locator('#slider-intensity').fill('30');
  await page.click('#btn-split-toggle');
  await page.click('#slow-section .slow-opt');
  assert.equal(await hasClass(page, 'slow-pill', 'hidden'), false);
  await page.keyboard.press('ArrowRight');
  await waitForText(page, 'current-video-name', '2/2 · b.mp4');
  await waitForText(
    page,
    'auto-analysis-text',
    'Esporte Vivo: Cores vibrantes, contraste firme e nitidez marcante para provas e treinos ao ar livre.',
  );
  assert.deepEqual(app.pageErrors, []);
});

function close(actual, expected) {
  assert.ok(Math.abs(actual - expected) < 0.01, `${actual} is not about ${expected}`);
}

function rectOf(page, id) {
  return page.evaluate((elementId) => {
    const r = document.getElementById(elementId).getBoundingClientRect();
    return { left: r.left, top: r.top };
  }, id);
}
