// One folder after another in the real browser against the real core: every
// scan numbers its videos from v0001, so what the page plays for a video must
// belong to the list that is installed, not to an earlier one with the same
// ids.
import assert from 'node:assert/strict';
import { appendFile, stat } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { makeClip, makeClipFolder } from './clips.mjs';
import { openApp } from './driver.mjs';
import { frameColour, textOf } from './page_helpers.mjs';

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
