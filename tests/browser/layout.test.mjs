// The page in the fonts that come with the program: its text is drawn in
// Inter and its emoji in the colour emoji font, none of them loaded by the
// page itself, and at the window's start and minimum sizes every box holds
// its text whole: a batch of 120 videos, the export and done views with
// figures as long as real ones, the segment groups on one grid.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { makeClip, makeClipFolder } from './clips.mjs';
import { openApp } from './driver.mjs';
import { deliver, importFolder } from './page_helpers.mjs';

const BATCH_SIZE = 120;
const MB = 1024 * 1024;

const PROGRESS = {
  currentIndex: 57,
  totalFiles: BATCH_SIZE,
  currentFileName: 'clip-057.mp4 (+3 em paralelo)',
  outputFileName: 'vidora000057.mp4 (+3)',
  filePercent: 63.2,
  overallPercent: 47.9,
  speedLabel: '12.4x',
  encoderLabel: 'NVIDIA (NVENC)',
  // The longest saving the box can read: megabytes turn to gigabytes at 1024.
  inputBytesDone: 3200 * MB,
  outputBytesDone: 999.9 * MB,
  stage: `Exportando ${BATCH_SIZE} vídeos · slow-motion 50% em 64 de ${BATCH_SIZE}`,
  activeWorkers: 4,
};

const SUMMARY = {
  exportedCount: BATCH_SIZE,
  failedCount: 0,
  cancelled: false,
  elapsedSec: 1843.27,
  totalInputBytes: Math.round(50.7 * MB),
  totalOutputBytes: Math.round(15.8 * MB),
  destDir: '/home/atleta/Vídeos/exportados',
  encoderLabel: 'NVIDIA (NVENC)',
  errors: [],
  slowEnabled: true,
  slowAppliedCount: 64,
  slowAlreadyCount: 3,
  slowLowFpsCount: 53,
};

// Boxes whose text must show whole; the names that end in an ellipsis by
// design (video title, row names, the file bar's name) are not among them.
const PREVIEW_BOXES = [
  '.sidebar-footer .btn',
  '.seg',
  '.section-head .chip',
  '.out-row > span',
  '.preset-card .p-name',
  '.preset-card .p-tag',
  '.compare-controls .btn',
  '.stage-header',
  '.transport',
  '#no-audio-chip',
];
// The output name with its count of parallel files may end in an ellipsis.
const EXPORT_BOXES = ['#exp-speed', '#exp-saved', '#view-export .stat-label', '#btn-cancel-export'];
const DONE_BOXES = ['#view-done .stat-value', '#view-done .stat-label', '.done-actions .btn'];

/** Each displayed box of `selectors` whose content is wider than the box, or that sticks out of its parent. */
function cutBoxes(page, selectors) {
  return page.evaluate((list) => {
    const cut = [];
    for (const selector of list) {
      for (const box of document.querySelectorAll(selector)) {
        if (box.getClientRects().length === 0) continue;
        const own = box.getBoundingClientRect();
        const parent = box.parentElement.getBoundingClientRect();
        const overflows = box.scrollWidth > box.clientWidth;
        const sticksOut = own.left < parent.left - 0.5 || own.right > parent.right + 0.5;
        if (overflows || sticksOut) {
          cut.push(`${selector} "${box.textContent.trim()}" (${box.scrollWidth} in ${box.clientWidth} px)`);
        }
      }
    }
    return cut;
  }, selectors);
}

/**
 * The families chromium drew the node's text with, by the number of glyphs
 * each drew; Inter's weights (such as "Inter Semi Bold") count as "Inter".
 */
async function fontsOf(page, selector) {
  const cdp = await page.context().newCDPSession(page);
  try {
    await cdp.send('DOM.enable');
    await cdp.send('CSS.enable');
    const { root } = await cdp.send('DOM.getDocument');
    const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector });
    const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
    const glyphs = {};
    for (const { familyName, glyphCount } of fonts) {
      const family = /^Inter( (Thin|Extra Light|Light|Medium|Semi Bold|Extra Bold|Black))?$/.test(familyName)
        ? 'Inter'
        : familyName;
      glyphs[family] = (glyphs[family] ?? 0) + glyphCount;
    }
    return glyphs;
  } finally {
    await cdp.detach();
  }
}

/** Opens the page at `viewport` with a scanned batch of BATCH_SIZE copies of one real clip. */
async function openWithBatch(t, viewport) {
  const folder = await makeClipFolder(t);
  await makeClip(folder, 'clip.mp4');
  const app = await openApp({ viewport });
  t.after(() => app.close());
  app.overrideCommand('scan_folder', async (args) => {
    const [clip] = await app.core.invoke('scan_folder', args);
    return Array.from({ length: BATCH_SIZE }, (_, i) => ({
      ...clip,
      id: `v${String(i + 1).padStart(4, '0')}`,
      fileName: `clip-${String(i + 1).padStart(3, '0')}.mp4`,
    }));
  });
  await importFolder(app, folder);
  return app;
}

test('the page draws its text in Inter and its emoji in the colour emoji font, loading no font file', async (t) => {
  const folder = await makeClipFolder(t);
  await makeClip(folder, 'clip.mp4');
  const app = await openApp({ load: false });
  t.after(() => app.close());
  const { page } = app;
  const fontRequests = [];
  page.on('request', (request) => {
    if (request.resourceType() === 'font') fontRequests.push(request.url());
  });
  await app.load();
  await importFolder(app, folder);

  // The speaker of "🔇 Sem áudio" is one glyph of the emoji font; every
  // other letter, there and in the bold button, is Inter's.
  assert.deepEqual(await fontsOf(page, '#no-audio-chip'), { Inter: 10, 'Noto Color Emoji': 1 });
  assert.deepEqual(Object.keys(await fontsOf(page, '#btn-start-export')), ['Inter']);

  assert.deepEqual(fontRequests, []);
  assert.equal(
    await page.evaluate(() =>
      [...document.styleSheets].some((sheet) =>
        [...sheet.cssRules].some((rule) => rule instanceof CSSFontFaceRule),
      ),
    ),
    false,
    'the style sheet declares no font of its own',
  );
  assert.deepEqual(app.pageErrors, []);
});

for (const viewport of [
  { width: 1240, height: 800 },
  { width: 980, height: 660 },
]) {
  const size = `${viewport.width}x${viewport.height}`;

  test(`every box holds its text at ${size}`, async (t) => {
    const app = await openWithBatch(t, viewport);
    const { page } = app;

    // The footer keeps the buttons' own padding and still holds the count.
    assert.equal(
      await page.evaluate(() => document.getElementById('btn-start-export').textContent),
      `Exportar ${BATCH_SIZE} vídeos`,
    );
    assert.deepEqual(
      await page.evaluate(() =>
        [...document.querySelectorAll('.sidebar-footer .btn')].map((button) => getComputedStyle(button).padding),
      ),
      ['10px 20px', '10px 20px'],
    );
    assert.deepEqual(await cutBoxes(page, PREVIEW_BOXES), []);

    // Both segment groups are one grid of four equal columns: the three
    // size buttons line up under the first three sharpness buttons.
    const groups = await page.evaluate(() =>
      ['sharpness-group', 'size-mode-group'].map((id) =>
        [...document.getElementById(id).children].map((button) => {
          const r = button.getBoundingClientRect();
          return { left: r.left, width: r.width };
        }),
      ),
    );
    const [sharpness, sizes] = groups;
    assert.equal(sharpness.length, 4);
    assert.equal(sizes.length, 3);
    for (const [i, button] of sizes.entries()) {
      assert.ok(Math.abs(button.left - sharpness[i].left) < 0.5, `size button ${i} starts under its column`);
      assert.ok(Math.abs(button.width - sharpness[i].width) < 0.5, `size button ${i} is a column wide`);
    }
    await page.evaluate(() => {
      const scroll = document.querySelector('.sidebar-scroll');
      scroll.scrollTop = scroll.scrollHeight;
    });
    await app.screenshot(`layout-sidebar-${size}`);

    app.overrideCommand('start_batch_export', () => null);
    app.setPickedFolder(SUMMARY.destDir);
    await page.click('#btn-start-export');
    await page.waitForSelector('#view-export.active');
    await deliver(page, 'batch-progress', PROGRESS);
    assert.deepEqual(await cutBoxes(page, EXPORT_BOXES), []);

    await deliver(page, 'batch-done', SUMMARY);
    await page.waitForSelector('#view-done.active');
    assert.equal(
      await page.evaluate(() => document.getElementById('done-size').textContent),
      '50.7 MB → 15.8 MB',
    );
    assert.deepEqual(await cutBoxes(page, DONE_BOXES), []);
    const rows = await page.evaluate(() =>
      [...document.querySelectorAll('.done-actions .btn')].map((button) => button.getBoundingClientRect().top),
    );
    assert.ok(
      rows.every((top) => Math.abs(top - rows[0]) < 1),
      `the three buttons share one row: tops ${rows}`,
    );
    await app.screenshot(`layout-done-${size}`);
    assert.deepEqual(app.pageErrors, []);
  });
}
