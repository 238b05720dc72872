// The import flow in the real browser against the real core: scanning a
// folder, moving between its videos and the slow-motion switch.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { makeClip, makeClipFolder } from './clips.mjs';
import { openApp } from './driver.mjs';
import {
  activeView,
  hasClass,
  importFolder,
  makeMarkedCopy,
  pageVideos,
  stepper,
  textOf,
  videoRows,
  waitForFrame,
  waitForText,
} from './page_helpers.mjs';

const callsOf = (app, cmd) => app.calls.filter((call) => call.cmd === cmd);

test('importing a folder lists its videos and plays the first', async (t) => {
  const folder = await makeClipFolder(t);
  await makeClip(folder, 'a.mp4', { fps: 25 });
  await makeClip(folder, 'b.mp4', { fps: 60, hue: 90 });
  await makeClip(folder, 'c.mp4', { fps: 120, hue: 180 });
  const app = await openApp();
  t.after(() => app.close());
  const { page } = app;

  assert.equal(await activeView(page), 'home');
  assert.deepEqual(await stepper(page), [
    { active: true, done: false },
    { active: false, done: false },
    { active: false, done: false },
  ]);

  await importFolder(app, folder);
  assert.deepEqual(app.dialogCalls, [{ directory: true, multiple: false, title: 'Escolha a pasta com os vídeos' }]);
  assert.deepEqual(callsOf(app, 'scan_folder'), [{ cmd: 'scan_folder', args: { path: folder } }]);
  assert.deepEqual(await stepper(page), [
    { active: false, done: true },
    { active: true, done: false },
    { active: false, done: false },
  ]);

  const rows = await videoRows(page);
  assert.deepEqual(
    rows.map(({ name, fps, tag, title, active }) => ({ name, fps, tag, title, active })),
    [
      { name: '1 · a.mp4', fps: '25 fps', tag: null, title: 'a.mp4', active: true },
      { name: '2 · b.mp4', fps: '60 fps', tag: null, title: 'b.mp4', active: false },
      { name: '3 · c.mp4', fps: '120 fps', tag: null, title: 'c.mp4', active: false },
    ],
  );
  assert.equal(await textOf(page, 'batch-count-chip'), '3 vídeos');
  assert.equal(await textOf(page, 'btn-start-export'), 'Exportar 3 vídeos');
  assert.equal(await textOf(page, 'current-video-name'), '1/3 · a.mp4');
  assert.match(await textOf(page, 'current-video-meta'), /^160×90 → 160×90 · 25 fps → 30 fps · \d+\.\d MB$/);

  // The player streams the first video from the core and shows its analysis.
  const videos = await pageVideos(page);
  await waitForFrame(page);
  // The address carries the scan it belongs to, which the media server ignores.
  const src = new URL(await page.evaluate(() => document.getElementById('source-video').src));
  assert.equal(src.origin + src.pathname, videos[0].streamUrl);
  assert.deepEqual([...src.searchParams.keys()], ['scan']);
  await waitForText(page, 'btn-play', '❚❚');
  await page.waitForFunction(() =>
    document.getElementById('auto-analysis-text').textContent.startsWith('Automático: '),
  );
  assert.deepEqual(callsOf(app, 'analyze_video'), [{ cmd: 'analyze_video', args: { id: videos[0].id } }]);
  // The import button comes back once the first video is loaded.
  await waitForText(page, 'btn-pick-source', 'Importar pasta de vídeos');
  assert.equal(await page.isDisabled('#btn-pick-source'), false);
  assert.deepEqual(app.pageErrors, []);
});

// The page with a folder of three clips of other colours imported.
async function openWithThreeClips(t) {
  const folder = await makeClipFolder(t);
  for (const [name, hue] of [['a.mp4', 0], ['b.mp4', 120], ['c.mp4', 240]]) await makeClip(folder, name, { hue });
  const app = await openApp();
  t.after(() => app.close());
  await importFolder(app, folder);
  return app;
}

test('buttons, rows and arrow keys move between videos, wrapping at both ends', async (t) => {
  const app = await openWithThreeClips(t);
  const { page } = app;

  const steps = [
    [() => page.click('#btn-next-video'), '2/3 · b.mp4', 1],
    [() => page.click('#btn-next-video'), '3/3 · c.mp4', 2],
    [() => page.click('#btn-next-video'), '1/3 · a.mp4', 0],
    [() => page.click('#btn-prev-video'), '3/3 · c.mp4', 2],
    [() => page.keyboard.press('ArrowRight'), '1/3 · a.mp4', 0],
    [() => page.keyboard.press('ArrowLeft'), '3/3 · c.mp4', 2],
    [() => page.keyboard.press('ArrowLeft'), '2/3 · b.mp4', 1],
    [() => page.click('#video-list .vrow >> nth=0'), '1/3 · a.mp4', 0],
  ];
  for (const [action, name, index] of steps) {
    await action();
    await waitForText(page, 'current-video-name', name);
    const rows = await videoRows(page);
    assert.deepEqual(rows.map((row) => row.active), [0, 1, 2].map((i) => i === index), name);
  }

  // Once a video's analysis is stored, showing it again asks nothing more.
  const videos = await pageVideos(page);
  await page.waitForFunction(() => state.autoCache.size === 3);
  const asked = callsOf(app, 'analyze_video').map((call) => call.args.id);
  assert.deepEqual([...new Set(asked)].sort(), videos.map((video) => video.id).sort());
  for (const name of ['2/3 · b.mp4', '3/3 · c.mp4', '1/3 · a.mp4']) {
    await page.click('#btn-next-video');
    await waitForText(page, 'current-video-name', name);
  }
  assert.equal(callsOf(app, 'analyze_video').length, asked.length);

  // Space plays and pauses, also with the play button focused.
  await waitForFrame(page);
  await waitForText(page, 'btn-play', '❚❚');
  await page.focus('#btn-play');
  await page.keyboard.press('Space');
  await waitForText(page, 'btn-play', '▶');
  assert.equal(await page.evaluate(() => document.getElementById('source-video').paused), true);
  await page.keyboard.press('Space');
  await waitForText(page, 'btn-play', '❚❚');
  assert.deepEqual(app.pageErrors, []);
});

test('a focused slider takes the arrow keys alone; elsewhere they switch the clip', async (t) => {
  const app = await openWithThreeClips(t);
  const { page } = app;
  await waitForFrame(page);
  // Paused, so that the seek bar moves only with its keys.
  await waitForText(page, 'btn-play', '❚❚');
  await page.click('#btn-play');
  await waitForText(page, 'btn-play', '▶');

  // Each slider's value, and that value as the page applied it.
  const sliders = [
    [
      '#slider-intensity',
      () => page.evaluate(() => [Number(document.getElementById('slider-intensity').value), state.intensity * 100]),
    ],
    [
      '#seek-bar',
      () =>
        page.evaluate(() => {
          const video = document.getElementById('source-video');
          const value = Number(document.getElementById('seek-bar').value);
          return [value, Math.round((video.currentTime / video.duration) * 1000)];
        }),
    ],
  ];
  for (const [selector, read] of sliders) {
    await page.click(selector);
    const [start] = await read();
    for (const [key, step] of [['ArrowLeft', -1], ['ArrowLeft', -1], ['ArrowRight', 1]]) {
      const [before] = await read();
      await page.keyboard.press(key);
      const [value, applied] = await read();
      assert.equal(value, before + step, `${selector} ${key}`);
      assert.ok(Math.abs(applied - value) < 1e-6, `${selector} ${key}: the page applied ${applied}`);
      assert.equal(await textOf(page, 'current-video-name'), '1/3 · a.mp4', `${selector} ${key}`);
    }
    assert.equal((await read())[0], start - 1);
  }
  assert.equal(await textOf(page, 'intensity-val'), `${await page.inputValue('#slider-intensity')}%`);
  assert.equal(callsOf(app, 'analyze_video').length, 1, 'no other clip was loaded');

  // Away from the sliders the arrows switch the clip again.
  await page.evaluate(() => document.activeElement.blur());
  await page.keyboard.press('ArrowRight');
  await waitForText(page, 'current-video-name', '2/3 · b.mp4');
  await page.focus('#btn-play');
  await page.keyboard.press('ArrowLeft');
  await waitForText(page, 'current-video-name', '1/3 · a.mp4');
  assert.deepEqual(app.pageErrors, []);
});

test('a refused scan shows its text in the home view and changes nothing', async (t) => {
  const empty = await makeClipFolder(t, 'vidora-empty-');
  await writeFile(path.join(empty, 'notes.txt'), 'no videos here');
  const folder = await makeClipFolder(t);
  await makeClip(folder, 'a.mp4');
  await makeClip(folder, 'b.mp4');
  const other = await makeClipFolder(t);
  await makeClip(other, 'z.mp4');
  const app = await openApp();
  t.after(() => app.close());
  const { page } = app;

  const refusals = [
    [empty, 'Nenhum vídeo encontrado nesta pasta (.mp4, .mov, .m4v, .mkv).'],
    [path.join(empty, 'missing'), 'Pasta de origem inválida.'],
  ];
  for (const [picked, text] of refusals) {
    app.setPickedFolder(picked);
    await page.click('#btn-pick-source');
    await waitForText(page, 'home-error', text);
    assert.equal(await hasClass(page, 'home-error', 'hidden'), false);
    assert.equal(await activeView(page), 'home');
    assert.equal(await hasClass(page, 'toast', 'hidden'), true, 'the home view has its own line');
    await waitForText(page, 'btn-pick-source', 'Importar pasta de vídeos');
    assert.equal(await page.isDisabled('#btn-pick-source'), false);
  }

  // A cancelled picker scans nothing, and the old message goes away.
  const scans = callsOf(app, 'scan_folder').length;
  app.setPickedFolder(null);
  await page.click('#btn-pick-source');
  await page.waitForFunction(() => document.getElementById('home-error').classList.contains('hidden'));
  assert.equal(callsOf(app, 'scan_folder').length, scans);
  assert.equal(await activeView(page), 'home');

  // From the preview, a refused "Trocar pasta" keeps the list and says why
  // on the preview; the home view's line has the text too.
  await importFolder(app, folder);
  app.setPickedFolder(empty);
  await page.click('#btn-change-folder');
  await waitForText(page, 'toast', refusals[0][1]);
  assert.equal(await page.isVisible('#toast'), true);
  assert.equal(await textOf(page, 'home-error'), refusals[0][1]);
  assert.equal(await activeView(page), 'preview');
  assert.deepEqual((await videoRows(page)).map((row) => row.name), ['1 · a.mp4', '2 · b.mp4']);

  // A successful one replaces it and starts again at the first video.
  await page.click('#btn-next-video');
  await waitForText(page, 'current-video-name', '2/2 · b.mp4');
  app.setPickedFolder(other);
  await page.click('#btn-change-folder');
  await waitForText(page, 'current-video-name', '1/1 · z.mp4');
  assert.deepEqual((await videoRows(page)).map((row) => row.name), ['1 · z.mp4']);
  assert.equal(await textOf(page, 'batch-count-chip'), '1 vídeo');
  assert.equal(await textOf(page, 'btn-start-export'), 'Exportar 1 vídeo');
  assert.deepEqual(app.pageErrors, []);
});

test('the slow-motion switch tags the videos, slows the preview and sums up the batch', async (t) => {
  const folder = await makeClipFolder(t);
  await makeClip(folder, 'a.mp4', { fps: 25 });
  const b = await makeClip(folder, 'b.mp4', { fps: 60, hue: 90 });
  await makeClip(folder, 'c.mp4', { fps: 120, hue: 180 });
  await makeMarkedCopy(b, folder, 'd.mp4');
  const app = await openApp();
  t.after(() => app.close());
  const { page } = app;
  await importFolder(app, folder);

  const rate = () =>
    page.evaluate(() => {
      const video = document.getElementById('source-video');
      return [video.playbackRate, video.defaultPlaybackRate];
    });
  const summaryTexts = () =>
    Promise.all(['slow-summary', 'out-slow', 'out-format', 'badge-spec'].map((id) => textOf(page, id)));

  // Off: no tags, no pill, normal speed.
  assert.deepEqual((await videoRows(page)).map((row) => row.tag), [null, null, null, null]);
  assert.deepEqual(await summaryTexts(), ['Desligado', 'Desligado', 'MP4 · 1080p · 30 fps', '1080p · Sem áudio']);

  await page.click('#slow-section .slow-opt');
  assert.equal(await page.isChecked('#slow-all'), true);
  assert.equal(await page.isChecked('#home-slow-all'), true, 'one switch for both views');
  assert.deepEqual(await summaryTexts(), [
    '2 de 4 com slow',
    '50% em 2 de 4 vídeos',
    'MP4 · 1080p · 30 ou 60 fps',
    '1080p · Slow 50% · Sem áudio',
  ]);
  const rows = await videoRows(page);
  assert.deepEqual(
    rows.map(({ tag, tagKind, tagTitle, title }) => ({ tag, tagKind, tagTitle, title })),
    [
      {
        tag: 'Menos de 59 fps: sem slow',
        tagKind: 'low',
        tagTitle: 'Este vídeo tem 25 fps; só vídeos de 59 fps ou mais recebem slow',
        title: 'a.mp4: Menos de 59 fps: sem slow',
      },
      {
        tag: 'Slow 50% será aplicado',
        tagKind: 'apply',
        tagTitle: 'Sai a 30 fps e dura o dobro do vídeo original (00:02)',
        title: 'b.mp4: Slow 50% será aplicado',
      },
      {
        tag: 'Slow 50% será aplicado',
        tagKind: 'apply',
        tagTitle: 'Sai a 60 fps e dura o dobro do vídeo original (00:02)',
        title: 'c.mp4: Slow 50% será aplicado',
      },
      {
        tag: 'Já em slow: só exporta',
        tagKind: 'already',
        tagTitle: 'já exportado com slow pelo Vidora',
        title: 'd.mp4: Já em slow: só exporta',
      },
    ],
  );

  // Per video: the tag beside the title, the pill and the preview's rate.
  const expected = [
    ['1/4 · a.mp4', 'low', false, 1, '25 fps → 30 fps ·'],
    ['2/4 · b.mp4', 'apply', true, 0.5, '60 fps → 30 fps (slow 50%) ·'],
    ['3/4 · c.mp4', 'apply', true, 0.5, '120 fps → 60 fps (slow 50%) ·'],
    ['4/4 · d.mp4', 'already', false, 1, '60 fps → 30 fps ·'],
  ];
  for (const [index, [name, kind, pill, playbackRate, meta]] of expected.entries()) {
    if (index > 0) await page.click('#btn-next-video');
    await waitForText(page, 'current-video-name', name);
    // The rate must also survive the new source's metadata load.
    await waitForFrame(page);
    assert.deepEqual(await rate(), [playbackRate, playbackRate], name);
    assert.equal(await hasClass(page, 'current-slow-tag', kind), true, name);
    assert.equal(await hasClass(page, 'slow-pill', 'hidden'), !pill, name);
    assert.ok((await textOf(page, 'current-video-meta')).includes(meta), name);
  }

  // Off again: everything back, on the video that was slowed.
  await page.click('#btn-prev-video');
  await waitForText(page, 'current-video-name', '3/4 · c.mp4');
  await page.click('#slow-section .slow-opt');
  assert.deepEqual((await videoRows(page)).map((row) => row.tag), [null, null, null, null]);
  assert.deepEqual(await summaryTexts(), ['Desligado', 'Desligado', 'MP4 · 1080p · 30 fps', '1080p · Sem áudio']);
  assert.equal(await hasClass(page, 'slow-pill', 'hidden'), true);
  assert.equal(await hasClass(page, 'current-slow-tag', 'hidden'), true);
  assert.deepEqual(await rate(), [1, 1]);
  assert.ok((await textOf(page, 'current-video-meta')).includes('120 fps → 30 fps ·'));
  assert.deepEqual(app.pageErrors, []);
});

test('a file name holding markup is shown as text', async (t) => {
  const folder = await makeClipFolder(t);
  const name = '<img src=x onerror=window.__pwned=1>.mp4';
  await makeClip(folder, name);
  const app = await openApp();
  t.after(() => app.close());
  const { page } = app;
  await importFolder(app, folder);

  assert.equal(await textOf(page, 'current-video-name'), `1/1 · ${name}`);
  assert.deepEqual(
    (await videoRows(page)).map((row) => [row.name, row.title]),
    [[`1 · ${name}`, name]],
  );
  await page.click('#slow-section .slow-opt');
  assert.equal((await videoRows(page))[0].title, `${name}: Menos de 59 fps: sem slow`);
  assert.equal(await page.evaluate(() => document.querySelectorAll('img').length), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.deepEqual(app.pageErrors, []);
});
