// The four views at the window's start size and at its minimum size: what
// the layout must keep (nothing cut, long names ellipsised, the picture never
// enlarged), the view changes, and a screenshot of each view for review.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { makeClip, makeClipFolder } from './clips.mjs';
import { openApp } from './driver.mjs';
import {
  activeView,
  deliver,
  hasClass,
  importFolder,
  stepper,
  textOf,
  waitForFrame,
  waitForText,
} from './page_helpers.mjs';

const LONG_NAME = 'treino-de-corrida-na-pista-molhada-com-chuva-forte-e-vento-lateral-parte-2.mp4';

function rectOf(page, selector) {
  return page.evaluate((sel) => {
    const r = document.querySelector(sel).getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
  }, selector);
}

function isDisplayed(page, selector) {
  return page.evaluate((sel) => getComputedStyle(document.querySelector(sel)).display !== 'none', selector);
}

const PROGRESS = {
  currentIndex: 1,
  totalFiles: 3,
  currentFileName: `${LONG_NAME} (+1 em paralelo)`,
  outputFileName: 'vidora000002.mp4 (+1)',
  filePercent: 47.5,
  overallPercent: 49.16,
  speedLabel: '3.5x',
  encoderLabel: 'CPU (x264)',
  inputBytesDone: 200 * 1024 * 1024,
  outputBytesDone: 50 * 1024 * 1024,
  stage: 'Exportando 3 vídeos · slow-motion 50% em 2 de 3',
  activeWorkers: 2,
};

const SUMMARY = {
  exportedCount: 2,
  failedCount: 1,
  cancelled: false,
  elapsedSec: 83.44,
  totalInputBytes: 1610612736,
  totalOutputBytes: 52428800,
  destDir: '/home/atleta/Vídeos/exportados',
  encoderLabel: 'CPU (x264)',
  errors: [
    `${LONG_NAME}: o ffmpeg terminou com erro`,
    'b.mp4: arquivo de origem não encontrado',
    'c.mp4: sem espaço no disco de destino',
    'd.mp4: o ffmpeg terminou com erro',
    'e.mp4: o arquivo de saída não pôde ser gravado',
    'f.mp4: o ffmpeg terminou com erro',
    'g.mp4: arquivo de origem não encontrado',
  ],
  slowEnabled: true,
  slowAppliedCount: 1,
  slowAlreadyCount: 0,
  slowLowFpsCount: 1,
};

for (const viewport of [
  { width: 1240, height: 800 },
  { width: 980, height: 660 },
]) {
  const size = `${viewport.width}x${viewport.height}`;

  test(`the four views at ${size}`, async (t) => {
    const folder = await makeClipFolder(t);
    await makeClip(folder, 'a-largada.mp4', { fps: 60, width: 320, height: 180, seconds: 2 });
    await makeClip(folder, 'b-subida.mp4', { fps: 30, width: 320, height: 180, seconds: 2, hue: 120 });
    await makeClip(folder, LONG_NAME, { fps: 120, width: 320, height: 180, seconds: 2, hue: 240 });
    const app = await openApp({ viewport });
    t.after(() => app.close());
    const { page } = app;
    const small = viewport.height <= 700;

    // Home: the card is whole from its top; at the minimum size the pills go
    // so that the option and the import button still fit.
    const view = await rectOf(page, '#view-home');
    const card = await rectOf(page, '.home-card');
    assert.ok(card.top >= view.top, 'the card is not cut at the top');
    for (const selector of ['.home-card h1', '.home-card .subtitle', '#home-slow-opt', '#btn-pick-source']) {
      const box = await rectOf(page, selector);
      assert.ok(box.top >= 0 && box.bottom <= viewport.height, `${selector} is inside the window`);
    }
    assert.equal(await isDisplayed(page, '.home-pills'), !small);
    assert.equal(await isDisplayed(page, '#badge-spec'), viewport.width > 1180);
    await app.screenshot(`view-home-${size}`);

    // Preview, with the slow-motion switch on so that the tags show.
    await page.click('#home-slow-opt');
    await importFolder(app, folder);
    await waitForFrame(page);
    await page.waitForFunction(() =>
      document.getElementById('auto-analysis-text').textContent.startsWith('Automático: '),
    );
    // The picture at its own size, centred on the stage: never enlarged.
    const stage = await rectOf(page, '#player-stage');
    const picture = await rectOf(page, '#gl-canvas');
    const drawing = await page.evaluate(() => {
      const canvas = document.getElementById('gl-canvas');
      return { width: canvas.width, height: canvas.height };
    });
    if (drawing.width === 320) {
      assert.deepEqual([picture.width, picture.height], [320, 180]);
      assert.ok(Math.abs(picture.left + picture.width / 2 - (stage.left + stage.width / 2)) <= 1, 'centred');
      assert.ok(Math.abs(picture.top + picture.height / 2 - (stage.top + stage.height / 2)) <= 1, 'centred');
    }
    await page.click('#btn-next-video');
    await page.click('#btn-next-video');
    await waitForText(page, 'current-video-name', `3/3 · ${LONG_NAME}`);
    await waitForFrame(page);
    await page.waitForFunction(() => state.autoCache.size === 3);
    await page.waitForFunction(() =>
      document.getElementById('auto-analysis-text').textContent.startsWith('Automático: '),
    );
    const cut = await page.evaluate(() => {
      const name = document.getElementById('current-video-name');
      const row = document.querySelector('#video-list .vrow:nth-child(3)');
      const rowName = row.querySelector('.vrow-name');
      const rowFps = row.querySelector('.vrow-sub');
      return {
        nameWidth: name.getBoundingClientRect().width,
        nameCut: name.scrollWidth > name.clientWidth,
        rowNameCut: rowName.scrollWidth > rowName.clientWidth,
        rowFpsWhole:
          rowFps.scrollWidth <= rowFps.clientWidth &&
          rowFps.getBoundingClientRect().right <= row.getBoundingClientRect().right,
      };
    });
    assert.ok(cut.nameWidth <= 340 && cut.nameCut, 'a long title ends in an ellipsis at 340 px');
    assert.ok(cut.rowNameCut && cut.rowFpsWhole, 'a long row name is cut before its frame rate');
    for (const selector of ['.sidebar-footer', '.transport', '.analysis-bar']) {
      const box = await rectOf(page, selector);
      assert.ok(box.bottom <= viewport.height, `${selector} is inside the window`);
    }
    await app.screenshot(`view-preview-${size}`);

    // Export: opened with its start texts, then a progress from the core.
    app.overrideCommand('start_batch_export', () => null);
    app.setPickedFolder(SUMMARY.destDir);
    await page.click('#btn-start-export');
    await page.waitForSelector('#view-export.active');
    const started = await page.evaluate(() =>
      ['exp-counter', 'exp-speed', 'exp-out-name', 'exp-saved', 'export-stage-sub', 'exp-overall-pct', 'exp-file-pct'].map(
        (id) => document.getElementById(id).textContent,
      ),
    );
    assert.deepEqual(started, [
      '0 / 3',
      'Iniciando...',
      'vidora000001.mp4',
      '—',
      '1080p · Proporção original · Sem áudio · Slow-motion 50%',
      '0%',
      '0%',
    ]);
    assert.equal(await page.evaluate(() => document.getElementById('source-video').paused), true);
    await deliver(page, 'batch-progress', PROGRESS);
    assert.deepEqual(
      await page.evaluate(() =>
        ['export-encoder-badge', 'exp-counter', 'exp-overall-pct', 'exp-file-pct', 'exp-saved', 'exp-speed'].map(
          (id) => document.getElementById(id).textContent,
        ),
      ),
      ['CPU (x264)', '1 / 3', '49%', '48%', '-75% (50.0 MB)', '3.5x'],
    );
    assert.equal(await page.evaluate(() => document.getElementById('bar-overall').style.width), '49.16%');
    // Keys of the preview do nothing here.
    await page.keyboard.press('Space');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.evaluate(() => document.getElementById('source-video').paused), true);
    assert.equal(await textOf(page, 'current-video-name'), `3/3 · ${LONG_NAME}`);
    const exportCard = await rectOf(page, '#view-export .export-card');
    assert.ok(exportCard.top >= 58 && exportCard.bottom <= viewport.height, 'the export card fits');
    // The bars animate their width; the picture is taken once they stand.
    await page.waitForFunction(() => {
      const fill = document.getElementById('bar-overall');
      const track = fill.parentElement.getBoundingClientRect().width - 2;
      return Math.abs(fill.getBoundingClientRect().width - track * 0.4916) < 0.5;
    });
    await app.screenshot(`view-export-${size}`);

    // Done, with more errors than its list shows at once.
    await deliver(page, 'batch-done', SUMMARY);
    await page.waitForSelector('#view-done.active');
    assert.deepEqual(await stepper(page), [
      { active: false, done: true },
      { active: false, done: true },
      { active: true, done: true },
    ]);
    const done = await page.evaluate(() =>
      ['done-icon', 'done-title', 'done-subtitle', 'done-count', 'done-time', 'done-size', 'done-slow-line'].map(
        (id) => document.getElementById(id).textContent,
      ),
    );
    // Two exported beside the failures the list shows: a batch with failures.
    assert.deepEqual(done, [
      '!',
      'Lote exportado com falhas',
      'CPU (x264) · Salvo em /home/atleta/Vídeos/exportados',
      '2 vídeo(s)',
      '83.4s',
      '1.50 GB → 50.0 MB',
      'Slow-motion 50%: aplicado em 1 vídeo de 2. 1 vídeo com menos de 59 fps (só exportado).',
    ]);
    const errors = await page.evaluate(() => {
      const list = document.getElementById('done-errors');
      return { lines: list.children.length, height: list.clientHeight, scrolls: list.scrollHeight > list.clientHeight };
    });
    assert.deepEqual([errors.lines, errors.scrolls], [SUMMARY.errors.length, true]);
    assert.ok(errors.height <= 110);
    // The stepper's step in the done view looks completed, not active.
    const doneDot = await page.evaluate(() =>
      getComputedStyle(document.querySelector('.step[data-step="export"] .step-dot')).backgroundColor,
    );
    assert.equal(doneDot, 'rgb(200, 82, 0)');
    await app.screenshot(`view-done-${size}`);
    await page.keyboard.up('b'); // a released B outside the preview is harmless

    // Back to the filters: same list, video paused; a new batch goes home.
    await page.click('#btn-back-preview');
    assert.equal(await activeView(page), 'preview');
    assert.equal(await page.evaluate(() => document.getElementById('source-video').paused), true);
    assert.equal(await textOf(page, 'current-video-name'), `3/3 · ${LONG_NAME}`);
    await deliver(page, 'batch-done', { ...SUMMARY, cancelled: true, errors: [] });
    await page.waitForSelector('#view-done.active');
    assert.equal(await textOf(page, 'done-title'), 'Exportação cancelada');
    assert.equal(await textOf(page, 'done-icon'), '!');
    assert.equal(await hasClass(page, 'done-errors', 'hidden'), true);
    await page.click('#btn-new-batch');
    assert.equal(await activeView(page), 'home');
    assert.deepEqual(await stepper(page), [
      { active: true, done: false },
      { active: false, done: false },
      { active: false, done: false },
    ]);
    assert.equal(await page.evaluate(() => state.videos.length), 3, 'the list stays until the next scan');
    assert.deepEqual(app.pageErrors, []);
  });
}

test('the format badge goes at 1180 px and the about panel tells the version', async (t) => {
  const app = await openApp({ viewport: { width: 1181, height: 800 } });
  t.after(() => app.close());
  const { page } = app;
  assert.equal(await isDisplayed(page, '#badge-spec'), true);
  await page.setViewportSize({ width: 1180, height: 800 });
  assert.equal(await isDisplayed(page, '#badge-spec'), false);

  const version = await app.core.invoke('app_version');
  await page.click('#btn-about');
  await waitForText(page, 'about-version', `Vidora ${version}`);
  assert.equal(await page.isVisible('#ac-update'), true);
  assert.equal(await textOf(page, 'ac-update'), 'Procurar atualização');
  assert.match(
    await page.evaluate(() => document.getElementById('about-panel').textContent),
    new RegExp(
      'O Vidora usa o FFmpeg \\(licença GPL\\), que vai junto com o programa\\. ' +
        'O texto da licença e o código-fonte estão em https://\\S+ e na pasta "licencas" do Vidora\\.',
    ),
  );
  await app.screenshot('about-panel');
  await page.keyboard.press('Escape');
  assert.equal(await hasClass(page, 'about-panel', 'hidden'), true);

  // Asked again at each opening; a failed query leaves the name alone.
  await page.evaluate(() => {
    window.vidoraBridge = { ...window.vidoraBridge, appVersion: () => Promise.reject('indisponível') };
  });
  await page.click('#btn-about');
  await waitForText(page, 'about-version', 'Vidora');
  await page.mouse.click(10, 400); // a click elsewhere closes it
  assert.equal(await hasClass(page, 'about-panel', 'hidden'), true);
  assert.deepEqual(app.pageErrors, []);
});
