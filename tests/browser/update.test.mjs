// The update bar in the real browser against the real core and a release
// server of the test's own: the automatic and manual checks with what they
// show, putting an offer off, a download followed chunk by chunk up to the
// refused signature, servers that stall, the bar during a batch export, and
// no batch during a download.
//
// The page's clock is Playwright's, paused from the start: the page's timers
// (the first check 3.5 s after load, the six-hourly one, the toast's) run
// only when a test moves the clock.
//
// No release served here is signed with the key the core trusts: a valid one
// would make vidora-headless install it over its own executable.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { chmod, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

import { makeClip, makeClipFolder } from './clips.mjs';
import { openApp } from './driver.mjs';
import { hasClass, importFolder, textOf, waitForText, waitUntil } from './page_helpers.mjs';
import { makeKeyPair } from './release_keys.mjs';
import { startUpdateServer } from './update_server.mjs';

const PLATFORM = 'linux-x86_64';
const CURRENT = '0.3.4';
const DOWNLOAD_PAGE = 'https://vidora.quellstad.com/download';
const UP_TO_DATE = 'O Vidora já está na versão mais recente.';
const UNREACHABLE = 'Não consegui falar com o servidor de atualizações. Confira a internet e tente de novo.';
const REFUSED_SIGNATURE =
  'A atualização não passou na conferência de segurança e não foi instalada. Baixe a versão nova pelo site.';
const INSTALLING = 'Aguarde: uma atualização do Vidora está sendo instalada.';
const INSTALLING_TAIL = ' O Vidora vai fechar e abrir sozinho em instantes.';
const HOUR_MS = 60 * 60 * 1000;
const FIRST_CHECK_MS = 3500;
const CLOCK_START = new Date('2025-11-20T12:00:00Z').getTime();

let scratch;
let trusted;
let other;
let openedLog;

before(async () => {
  scratch = await mkdtemp(path.join(os.tmpdir(), 'vidora-update-'));
  trusted = await makeKeyPair(scratch, 'trusted');
  other = await makeKeyPair(scratch, 'other');

  // The core opens sites with xdg-open from PATH; this one only writes down
  // what it was asked to open. Every core of this file inherits the PATH.
  openedLog = path.join(scratch, 'opened.txt');
  const opener = path.join(scratch, 'xdg-open');
  await writeFile(opener, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${openedLog}'\n`);
  await chmod(opener, 0o755);
  process.env.PATH = `${scratch}${path.delimiter}${process.env.PATH}`;
});

after(() => rm(scratch, { recursive: true, force: true }));

// A manifest answer for checks alone: its release is never fetched.
function offer(version, extra = {}) {
  return { json: { version, url: 'http://127.0.0.1:9/unused', signature: 'unused', ...extra } };
}

const offerText = (version) =>
  `Nova versão ${version} disponível. Você está na ${CURRENT}. Deseja atualizar agora?`;

async function signedRelease(server, pathname, size, options) {
  const bytes = randomBytes(size);
  server.addRelease(pathname, bytes, options);
  return { url: server.url(pathname), signature: await other.sign(bytes) };
}

function releaseManifest(version, release, extra = {}) {
  return { json: { version, ...extra, platforms: { [PLATFORM]: release } } };
}

/** A server and a page whose clock stands still until the test moves it. */
async function openUpdateApp(t, coreArgs = []) {
  const server = await startUpdateServer();
  t.after(() => server.close());
  const app = await openApp({
    load: false,
    coreArgs: ['--update-endpoint', server.endpoint, '--update-pubkey', trusted.publicKey, ...coreArgs],
  });
  t.after(() => app.close());
  await app.page.clock.install({ time: CLOCK_START });
  await app.page.clock.pauseAt(CLOCK_START + 60_000);
  await app.load();
  return { app, server, page: app.page };
}

const checks = (app) => app.calls.filter((call) => call.cmd === 'update_check').length;

/** Waits until the page's check in flight, if any, has been answered and drawn. */
function checkSettled(page) {
  return page.waitForFunction(() => !updBusy);
}

/** What the bar shows, as the user sees it. */
function barView(page) {
  return page.evaluate(() => {
    const shown = (id) => !document.getElementById(id).classList.contains('hidden');
    const msg = document.getElementById('upd-msg');
    return {
      visible: shown('update-bar'),
      bold: msg.querySelector('strong')?.textContent ?? null,
      text: msg.textContent,
      nodes: [...msg.childNodes].map((node) => node.nodeName),
      notes: msg.querySelector('small')?.textContent ?? null,
      track: shown('upd-track'),
      fill: document.getElementById('upd-fill').style.width,
      go: shown('upd-go') ? document.getElementById('upd-go').textContent : null,
      site: shown('upd-site'),
      later: shown('upd-later'),
    };
  });
}

async function waitForBarText(page, text) {
  try {
    await page.waitForFunction(
      (want) =>
        !document.getElementById('update-bar').classList.contains('hidden') &&
        document.getElementById('upd-msg').textContent === want,
      text,
    );
  } catch (err) {
    const shown = await barView(page).catch(() => '(unreadable)');
    throw new Error(`the bar never read ${JSON.stringify(text)}; it shows ${JSON.stringify(shown)}`, { cause: err });
  }
}

function waitForBarHidden(page) {
  return page.waitForFunction(() => document.getElementById('update-bar').classList.contains('hidden'));
}

async function toastText(page) {
  return (await hasClass(page, 'toast', 'hidden')) ? null : textOf(page, 'toast');
}

// The button sits in the about panel; the panel is closed again afterwards,
// as the user does, since it lies over the bar's buttons.
async function manualCheck(page) {
  await page.click('#btn-about');
  await page.click('#ac-update');
  await page.keyboard.press('Escape');
}

function focusWindow(page) {
  return page.evaluate(() => window.dispatchEvent(new Event('focus')));
}

// Records what the bar says at each redraw, with the state of its parts.
function recordBar(page) {
  return page.evaluate(() => {
    window.__barLog = [];
    const shown = (id) => !document.getElementById(id).classList.contains('hidden');
    new MutationObserver(() =>
      window.__barLog.push({
        text: document.getElementById('upd-msg').textContent,
        fill: document.getElementById('upd-fill').style.width,
        track: shown('upd-track'),
        buttons: ['upd-go', 'upd-site', 'upd-later'].filter(shown),
      }),
    ).observe(document.getElementById('upd-msg'), { childList: true });
  });
}

const takeBarLog = (page) => page.evaluate(() => window.__barLog.splice(0));

/** Feeds the held download chunk by chunk, each once the core has reported the one before. */
async function feed(app, download) {
  while (!download.finished) {
    await download.send();
    const { offset, announced } = download;
    await app.core.waitForEvent('update_progress', (p) => p.done === offset && p.total === announced);
  }
}

test('the page computes its bar texts and percentages', () => {
  const appPath = fileURLToPath(new URL('../../ui/app.js', import.meta.url));
  const ctx = vm.createContext({ console });
  vm.runInContext(`${readFileSync(appPath)}`, ctx, { filename: appPath });

  const percents = [
    [0, 1000, 0],
    [999, 1000, 99],
    [1000, 1000, 100],
    [1500, 1000, 100],
    [2500, 4000, 62], // whole percent by floor, not rounding
    [5, 0, null],
    [5, null, null],
    [5, undefined, null],
  ];
  for (const [done, total, pct] of percents) {
    assert.equal(ctx.downloadPercent(done, total), pct, `downloadPercent(${done}, ${total})`);
  }

  const long = 'a'.repeat(150) + 'é'.repeat(20);
  const notes = [
    [undefined, ''],
    ['', ''],
    ['  \t ', ''],
    ['   \n second line only', ''],
    ['  Mais rápido  \nE melhor', 'Mais rápido'],
    ['Linha\r\nOutra', 'Linha'],
    [long, long.slice(0, 160)],
    ['x'.repeat(160), 'x'.repeat(160)],
  ];
  for (const [given, shown] of notes) assert.equal(ctx.notesLine(given), shown, JSON.stringify(given));

  const info = { version: '0.3.5', current: CURRENT, notes: 'Novidade\nmais' };
  const texts = [
    [
      ['idle', null, ''],
      ['Nova versão 0.3.5 disponível.', ` Você está na ${CURRENT}. Deseja atualizar agora?`, 'Novidade'],
    ],
    [['downloading', null, ''], ['Baixando a versão 0.3.5', ' …', '']],
    [['downloading', 0, ''], ['Baixando a versão 0.3.5', ' · 0%', '']],
    [['downloading', 62, ''], ['Baixando a versão 0.3.5', ' · 62%', '']],
    [['installing', 40, ''], ['Instalando a versão 0.3.5.', INSTALLING_TAIL, '']],
    [['error', null, 'Falhou.'], ['Atualização interrompida.', ' Falhou.', '']],
  ];
  for (const [[state, pct, err], [bold, plain, notesShown]] of texts) {
    // Values made inside the context have that realm's prototypes.
    const shown = JSON.parse(JSON.stringify(ctx.updateBarTexts(info, state, pct, err)));
    assert.deepEqual(shown, { bold, plain, notes: notesShown }, state);
  }
});

test('the check 3.5 s after load offers a newer release; "Depois" puts off that version only', async (t) => {
  const { app, server, page } = await openUpdateApp(t);
  const firstLine = '<img src=x onerror="window.__pwned=1"> <b>Mais rápido</b> & ' + 'é'.repeat(200);
  server.answerManifest(offer('0.3.5', { notes: `   ${firstLine}  \nSegunda linha que não aparece` }));

  await app.waitForListener('update_installing');
  await page.clock.runFor(FIRST_CHECK_MS - 1);
  assert.equal(checks(app), 0, 'no check before 3.5 s');
  assert.equal(await hasClass(page, 'update-bar', 'hidden'), true);
  await page.clock.runFor(1);
  await waitUntil(() => checks(app) === 1);
  await checkSettled(page);

  assert.deepEqual(await barView(page), {
    visible: true,
    bold: 'Nova versão 0.3.5 disponível.',
    text: offerText('0.3.5') + firstLine.slice(0, 160),
    nodes: ['STRONG', '#text', 'BR', 'SMALL'],
    notes: firstLine.slice(0, 160),
    track: false,
    fill: '0%',
    go: 'Atualizar agora',
    site: false,
    later: true,
  });
  assert.equal(await page.evaluate(() => document.querySelectorAll('#upd-msg img, #upd-msg b').length), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.equal(await toastText(page), null, 'an automatic check tells nothing in the toast');
  await app.screenshot('update-offer');

  await page.click('#upd-later');
  assert.equal(await hasClass(page, 'update-bar', 'hidden'), true);

  // An automatic check answering the same version keeps it put off.
  await page.clock.fastForward(HOUR_MS + 1);
  await focusWindow(page);
  await waitUntil(() => checks(app) === 2);
  await checkSettled(page);
  assert.equal(await hasClass(page, 'update-bar', 'hidden'), true);

  // Another version is offered again, by the six-hourly check; notes that
  // are only white space on their first line add no second line.
  server.answerManifest(offer('0.3.6', { notes: ' \t \nDetalhes' }));
  await page.clock.runFor(6 * HOUR_MS - FIRST_CHECK_MS - HOUR_MS - 1);
  await waitUntil(() => checks(app) === 3);
  await waitForBarText(page, offerText('0.3.6'));
  assert.deepEqual((await barView(page)).nodes, ['STRONG', '#text']);

  // A check the user asks for ends the postponement of the same version.
  await page.click('#upd-later');
  await manualCheck(page);
  await waitForBarText(page, offerText('0.3.6'));
  assert.equal(checks(app), 4);
  assert.deepEqual(app.pageErrors, []);
});

test('focus checks at once, after a failure again, then only when the last answer is over an hour old', async (t) => {
  const { app, server, page } = await openUpdateApp(t);
  server.answerManifest({ status: 404 });
  await app.waitForListener('update_installing');

  // Before the 3.5-s timer, and each time while no check has answered.
  for (const expected of [1, 2]) {
    await focusWindow(page);
    await waitUntil(() => checks(app) === expected);
    await checkSettled(page);
  }
  assert.equal(await hasClass(page, 'update-bar', 'hidden'), true);
  assert.equal(await toastText(page), null, 'a failed automatic check shows nothing');

  server.answerManifest(offer('0.3.5'));
  await page.clock.runFor(FIRST_CHECK_MS);
  await waitUntil(() => checks(app) === 3);
  await waitForBarText(page, offerText('0.3.5'));

  // Exactly an hour after that answer is not yet over the hour.
  await page.clock.fastForward(HOUR_MS);
  await focusWindow(page);
  assert.equal(await page.evaluate(() => updBusy), false, 'no check within the hour');
  await page.clock.fastForward(1);
  await focusWindow(page);
  await waitUntil(() => checks(app) === 4);
  await checkSettled(page);
  assert.equal(checks(app), 4);
});

test('a manual check tells in the toast that none is newer or why it failed; never two at once', async (t) => {
  const { app, server, page } = await openUpdateApp(t);
  await app.waitForListener('update_installing');

  await manualCheck(page);
  await waitForText(page, 'toast', UP_TO_DATE);
  assert.equal(await hasClass(page, 'update-bar', 'hidden'), true);

  server.answerManifest(offer('0.3.5'));
  await manualCheck(page);
  await waitForBarText(page, offerText('0.3.5'));

  // The release was withdrawn: the offer goes.
  server.answerManifest({ status: 204 });
  await page.evaluate(() => (document.getElementById('toast').textContent = ''));
  await manualCheck(page);
  await waitForText(page, 'toast', UP_TO_DATE);
  await waitForBarHidden(page);

  server.answerManifest({ status: 404 });
  await manualCheck(page);
  await waitForText(page, 'toast', UNREACHABLE);

  server.answerManifest({ body: 'not json' });
  await manualCheck(page);
  await page.waitForFunction(() => document.getElementById('toast').textContent.startsWith('Não foi possível'));
  assert.match(
    await textOf(page, 'toast'),
    /^Não foi possível atualizar agora\. Baixe a versão nova pelo site\. \(.+\)$/,
  );

  // A second request while the first is out asks nothing and shows nothing.
  const release = server.holdManifest();
  server.answerManifest(offer('0.3.5'));
  const asked = checks(app);
  const manifestRequests = () => server.requests.filter((r) => r.path === '/latest.json').length;
  const requested = manifestRequests();
  await page.evaluate(() => (document.getElementById('toast').textContent = ''));
  await manualCheck(page);
  await waitUntil(() => manifestRequests() === requested + 1);
  await manualCheck(page);
  await focusWindow(page);
  assert.equal(checks(app), asked + 1);
  release();
  await waitForBarText(page, offerText('0.3.5'));
  await checkSettled(page);
  assert.equal(checks(app), asked + 1);
  assert.equal(manifestRequests(), requested + 1);
  assert.equal(await textOf(page, 'toast'), '', 'an answered offer needs no toast');
});

test('a check or a download that stalls ends in its failure, and a new try can start', async (t) => {
  // The core's own limit is a minute; the page waits as long as the core.
  const { app, server, page } = await openUpdateApp(t, ['--update-stall-limit', '500']);
  const releaseManifestRequest = server.holdManifest();
  t.after(releaseManifestRequest);
  await manualCheck(page);
  await waitForText(page, 'toast', UNREACHABLE);
  await checkSettled(page);
  releaseManifestRequest();

  const release = await signedRelease(server, '/vidora-0.3.5.bin', 2000, { chunks: [1000, 1000] });
  server.answerManifest(releaseManifest('0.3.5', release));
  await manualCheck(page);
  await waitForBarText(page, offerText('0.3.5'));
  await recordBar(page);
  await page.click('#upd-go');
  const stalled = await server.nextDownload('/vidora-0.3.5.bin');
  await stalled.send();
  // The second half never comes.
  await waitForBarText(page, `Atualização interrompida. ${UNREACHABLE}`);
  assert.deepEqual(
    (await takeBarLog(page)).map((entry) => entry.text),
    ['Baixando a versão 0.3.5 …', 'Baixando a versão 0.3.5 · 50%', `Atualização interrompida. ${UNREACHABLE}`],
  );
  assert.equal(await textOf(page, 'upd-go'), 'Tentar de novo');

  await page.click('#upd-go');
  await feed(app, await server.nextDownload('/vidora-0.3.5.bin'));
  await waitForBarText(page, `Atualização interrompida. ${REFUSED_SIGNATURE}`);
  assert.deepEqual(app.pageErrors, []);
});

test('an installation: download in whole percentages, refused signature, retry, download page', async (t) => {
  const { app, server, page } = await openUpdateApp(t);
  const first = await signedRelease(server, '/vidora-0.3.5.bin', 4000, { chunks: [1000, 1500, 1000, 500] });
  server.answerManifest(releaseManifest('0.3.5', first, { notes: 'Correções' }));
  await manualCheck(page);
  await waitForBarText(page, `${offerText('0.3.5')}Correções`);

  await recordBar(page);
  await page.click('#upd-go');
  const download = await server.nextDownload('/vidora-0.3.5.bin');
  // No check starts while an installation runs, not even one the user asks for.
  const checksBefore = checks(app);
  await manualCheck(page);
  await focusWindow(page);
  await feed(app, download);
  await waitForBarText(page, `Atualização interrompida. ${REFUSED_SIGNATURE}`);
  assert.equal(checks(app), checksBefore);

  const progress = app.core.events.filter((e) => e.event === 'update_progress').map((e) => e.payload);
  assert.deepEqual(progress.at(-1), { done: 4000, total: 4000 });
  assert.ok(progress.every((p) => p.total === 4000));
  assert.equal(app.core.events.filter((e) => e.event === 'update_installing').length, 1);

  const log = await takeBarLog(page);
  const busy = { track: true, buttons: [] };
  assert.deepEqual(log[0], { text: 'Baixando a versão 0.3.5 …', fill: '0%', ...busy });
  const downloading = log.slice(1, -2);
  const percents = downloading.map((entry) => {
    const match = /^Baixando a versão 0\.3\.5 · (\d+)%$/.exec(entry.text);
    assert.ok(match, entry.text);
    assert.deepEqual(entry, { text: entry.text, fill: `${match[1]}%`, ...busy });
    return Number(match[1]);
  });
  assert.ok(
    percents.every((pct, i) => i === 0 || pct > percents[i - 1]),
    `percentages only grow: ${percents}`,
  );
  // 2500 and 3500 of 4000 bytes are 62 and 87 percent: whole by floor.
  assert.deepEqual(
    percents.filter((pct) => [25, 62, 87, 100].includes(pct)),
    [25, 62, 87, 100],
  );
  // The fill of a hidden track does not matter.
  delete log.at(-1).fill;
  assert.deepEqual(log.slice(-2), [
    { text: `Instalando a versão 0.3.5.${INSTALLING_TAIL}`, fill: '100%', ...busy },
    {
      text: `Atualização interrompida. ${REFUSED_SIGNATURE}`,
      track: false,
      buttons: ['upd-go', 'upd-site', 'upd-later'],
    },
  ]);
  assert.equal((await barView(page)).go, 'Tentar de novo');
  await app.screenshot('update-failed');

  // "Baixar do site" has the core open the download page.
  await page.click('#upd-site');
  await waitUntil(async () => (await readFile(openedLog, 'utf8').catch(() => '')).includes(DOWNLOAD_PAGE));
  assert.deepEqual(
    app.calls.filter((c) => c.cmd === 'open_site'),
    [{ cmd: 'open_site', args: { url: DOWNLOAD_PAGE } }],
  );
  assert.equal(await readFile(openedLog, 'utf8'), `${DOWNLOAD_PAGE}\n`);
  app.overrideCommand('open_site', () => {
    throw 'Endereço não permitido.';
  });
  await page.click('#upd-site');
  await waitForText(page, 'toast', 'Endereço não permitido.');
  app.overrideCommand('open_site', null);

  // A newer answer while the bar shows the failure keeps the failure; the
  // retry installs what the core finds then, here without a length.
  const second = await signedRelease(server, '/vidora-0.3.6.bin', 3000, {
    chunks: [1000, 1000, 1000],
    contentLength: false,
  });
  server.answerManifest(releaseManifest('0.3.6', second));
  const asked = checks(app);
  await manualCheck(page);
  await waitUntil(() => checks(app) === asked + 1);
  await checkSettled(page);
  assert.equal(await textOf(page, 'upd-msg'), `Atualização interrompida. ${REFUSED_SIGNATURE}`);
  await takeBarLog(page);

  const seen = app.core.events.length;
  await page.click('#upd-go');
  await feed(app, await server.nextDownload('/vidora-0.3.6.bin'));
  await waitForBarText(page, `Atualização interrompida. ${REFUSED_SIGNATURE}`);
  const unsized = app.core.events.slice(seen).filter((e) => e.event === 'update_progress').map((e) => e.payload);
  assert.deepEqual(unsized.at(-1), { done: 3000, total: null });
  assert.ok(unsized.every((p) => p.total === null));
  assert.deepEqual(
    (await takeBarLog(page)).map(({ text, fill, track }) => (track ? { text, fill } : { text })),
    [
      { text: 'Baixando a versão 0.3.6 …', fill: '0%' },
      { text: `Instalando a versão 0.3.6.${INSTALLING_TAIL}`, fill: '100%' },
      { text: `Atualização interrompida. ${REFUSED_SIGNATURE}` },
    ],
  );
  assert.deepEqual(app.pageErrors, []);
});

test('a batch export hides an offer until it ends; none starts while a download is under way', async (t) => {
  const folder = await makeClipFolder(t);
  const out = await makeClipFolder(t, 'vidora-out-');
  await makeClip(folder, 'a.mp4');
  const { app, server, page } = await openUpdateApp(t);
  const release = await signedRelease(server, '/vidora-0.3.5.bin', 2000, { chunks: [1000, 1000] });
  server.answerManifest(releaseManifest('0.3.5', release));
  await importFolder(app, folder);
  await manualCheck(page);
  await waitForBarText(page, offerText('0.3.5'));

  // Every change of the bar's visibility, in order.
  await page.evaluate(() => {
    window.__barShown = [];
    const bar = document.getElementById('update-bar');
    let last = !bar.classList.contains('hidden');
    new MutationObserver(() => {
      const shown = !bar.classList.contains('hidden');
      if (shown !== last) window.__barShown.push(shown);
      last = shown;
    }).observe(bar, { attributes: true, attributeFilter: ['class'] });
  });
  const shownLog = () => page.evaluate(() => window.__barShown.splice(0));

  const exportTo = async (dest) => {
    const batchesDone = app.core.events.filter((e) => e.event === 'batch-done').length;
    app.setPickedFolder(dest);
    await page.click('#btn-start-export');
    await waitUntil(() => app.core.events.filter((e) => e.event === 'batch-done').length > batchesDone);
    await page.waitForSelector('#view-done.active');
  };

  await exportTo(out);
  assert.ok(app.core.events.some((e) => e.event === 'batch-progress'), 'the core reported progress');
  await waitForBarText(page, offerText('0.3.5'));
  assert.deepEqual(await shownLog(), [false, true], 'hidden from the first progress until the batch ended');

  await page.click('#upd-go');
  const download = await server.nextDownload('/vidora-0.3.5.bin');
  await download.send();
  await waitForBarText(page, 'Baixando a versão 0.3.5 · 50%');
  await page.click('#btn-back-preview');
  // The installer would end the program under the batch.
  const refusedOut = await makeClipFolder(t, 'vidora-out-');
  app.setPickedFolder(refusedOut);
  await page.click('#btn-start-export');
  await waitForText(page, 'toast', `Não foi possível iniciar a exportação: ${INSTALLING}`);
  await page.waitForSelector('#view-preview.active');
  assert.equal(await textOf(page, 'upd-msg'), 'Baixando a versão 0.3.5 · 50%');
  assert.equal(app.core.events.filter((e) => e.event === 'batch-done').length, 1);
  assert.deepEqual(await readdir(refusedOut), []);

  // Once the installation has failed, the batch starts; the failed
  // download's bar stays in sight through it.
  await feed(app, download);
  await waitForBarText(page, `Atualização interrompida. ${REFUSED_SIGNATURE}`);
  await exportTo(refusedOut);
  assert.equal((await readdir(refusedOut)).length, 1);
  assert.deepEqual(await shownLog(), [], 'the download stayed in sight');
  assert.deepEqual(app.pageErrors, []);
});
