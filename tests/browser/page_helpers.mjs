// Small steps shared by the page's flow tests: reading what the page shows
// and walking it through an import.
import { execFile } from 'node:child_process';
import path from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

/** Delivers an event to the page's listeners as the shell would. */
export function deliver(page, event, payload) {
  return page.evaluate(([name, value]) => window.__vidoraDeliver(name, value), [event, payload]);
}

/** textContent of the element with `id`. */
export function textOf(page, id) {
  return page.evaluate((elementId) => document.getElementById(elementId).textContent, id);
}

/** Whether the element with `id` carries class `name`. */
export function hasClass(page, id, name) {
  return page.evaluate(([elementId, cls]) => document.getElementById(elementId).classList.contains(cls), [id, name]);
}

/** Waits until the element with `id` reads `text`; a timeout says what it read instead. */
export async function waitForText(page, id, text) {
  try {
    await page.waitForFunction(
      ([elementId, expected]) => document.getElementById(elementId).textContent === expected,
      [id, text],
    );
  } catch (err) {
    const shown = await textOf(page, id).catch(() => '(unreadable)');
    throw new Error(`#${id} never read ${JSON.stringify(text)}; it reads ${JSON.stringify(shown)}`, {
      cause: err,
    });
  }
}

/** Polls `predicate` (on the test's side) until it holds; fails past the deadline. */
export async function waitUntil(predicate, timeoutMs = 60_000) {
  const deadline = Date.now() + timeoutMs;
  while (!(await predicate())) {
    if (Date.now() > deadline) throw new Error(`not reached within ${timeoutMs} ms: ${predicate}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

/** The name of the view that carries `active`, or null. */
export function activeView(page) {
  return page.evaluate(() => {
    const views = [...document.querySelectorAll('main > section.view.active')];
    return views.length === 1 ? views[0].id.replace('view-', '') : views.map((v) => v.id).join(',') || null;
  });
}

/** The stepper as [{active, done}] from left to right. */
export function stepper(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('.stepper .step')].map((step) => ({
      active: step.classList.contains('active'),
      done: step.classList.contains('done'),
    })),
  );
}

/** The video rows as the user sees them. */
export function videoRows(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('#video-list .vrow')].map((row) => {
      const tag = row.querySelector('.vtag');
      return {
        name: row.querySelector('.vrow-name').textContent,
        fps: row.querySelector('.vrow-sub').textContent,
        tag: tag.classList.contains('hidden') ? null : tag.textContent,
        tagKind: ['apply', 'already', 'low'].find((kind) => tag.classList.contains(kind)) ?? null,
        tagTitle: tag.title,
        title: row.title,
        active: row.classList.contains('active'),
      };
    }),
  );
}

/** The page's list of scanned videos (what it will send back to the core). */
export function pageVideos(page) {
  return page.evaluate(() => state.videos);
}

/** Clicks the home view's import button and waits for the first video in the player. */
export async function importFolder(app, folder) {
  app.setPickedFolder(folder);
  await app.page.click('#btn-pick-source');
  await app.page.waitForSelector('#view-preview.active');
  await app.page.waitForFunction(() => document.getElementById('current-video-name').textContent.startsWith('1/'));
}

/** Resolves once the hidden video element has a frame to show. */
export async function waitForFrame(page) {
  await page.waitForFunction(() => document.getElementById('source-video').readyState >= 2);
}

/** Copies `source` into `folder` as `name` with the mark of an earlier slow-motion export. */
export async function makeMarkedCopy(source, folder, name) {
  const file = path.join(folder, name);
  await run(
    'ffmpeg',
    ['-v', 'error', '-nostdin', '-y', '-i', source, '-c', 'copy', '-metadata', 'comment=Vidora slow-motion 50%', file],
    { timeout: 60_000 },
  );
  return file;
}

/** How the page writes a size below 1 GiB: megabytes with one decimal. */
export function megabytes(bytes) {
  return bytes > 0 ? `${(bytes / 1024 / 1024).toFixed(1)} MB` : '0 MB';
}

/** The mean [red, green, blue] of the frame the video element holds, from 0 to 255. */
export function frameColour(page) {
  return page.evaluate(() => {
    const video = document.getElementById('source-video');
    const canvas = document.createElement('canvas');
    canvas.width = 16;
    canvas.height = 9;
    const context = canvas.getContext('2d', { willReadFrequently: true });
    context.drawImage(video, 0, 0, canvas.width, canvas.height);
    const { data } = context.getImageData(0, 0, canvas.width, canvas.height);
    const sums = [0, 0, 0];
    for (let i = 0; i < data.length; i += 4) for (let c = 0; c < 3; c++) sums[c] += data[i + c];
    return sums.map((sum) => Math.round(sum / (data.length / 4)));
  });
}

/**
 * The mean [red, green, blue] of what the screen shows of the element
 * matching `selector`, from 0 to 255: a screenshot of it, decoded by the page.
 * It sees what the user sees, whether the picture was drawn now or long ago.
 */
export async function shownColour(page, selector) {
  const png = await page.locator(selector).screenshot({ animations: 'disabled' });
  return page.evaluate(async (base64) => {
    const image = new Image();
    image.src = `data:image/png;base64,${base64}`;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    const context = canvas.getContext('2d', { willReadFrequently: true });
    context.drawImage(image, 0, 0);
    const { data } = context.getImageData(0, 0, canvas.width, canvas.height);
    const sums = [0, 0, 0];
    for (let i = 0; i < data.length; i += 4) for (let c = 0; c < 3; c++) sums[c] += data[i + c];
    return sums.map((sum) => Math.round(sum / (data.length / 4)));
  }, png.toString('base64'));
}
