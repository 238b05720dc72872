// Benchmark of the live colour preview renderer (ui/gl-player.js), not a test: plays a
// generated 1080p60 clip in headless chromium with the renderer's loop running and reports
//   - frames drawn per second by the loop, and frame uploads per second,
//   - beside them the video element's own count of presented frames (frame callbacks) and its
//     playback quality (decoded and dropped frames),
//   - frames drawn per second by the loop once the video is paused (none: the picture rests),
//   - the time of one draw: the call alone, and the call with the graphics work finished.
// The browser renders with SwiftShader (no GPU here), so the figures are a floor, not what a
// desktop graphics processor gives.
//
//   node bench/gl_player_bench.mjs [--seconds N]
import {execFileSync} from 'node:child_process';
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {launchChromium} from '../tests/browser/chromium.mjs';

import {startStaticServer} from '../tests/browser/fixtures/static_server.mjs';

const HERE = fileURLToPath(new URL('.', import.meta.url));
const REPO = join(HERE, '..');
const FIXTURES = join(REPO, 'tests', 'browser', 'fixtures');
const secondsArg = process.argv.indexOf('--seconds');
const MEASURE_SEC = secondsArg > 0 ? Number(process.argv[secondsArg + 1]) : 3;
const TIMED_DRAWS = 60;

function makeClip(dir) {
  const file = join(dir, 'bench_1080p60.mp4');
  execFileSync('ffmpeg', [
    '-hide_banner',
    '-loglevel',
    'error',
    '-y',
    '-f',
    'lavfi',
    '-i',
    'testsrc2=s=1920x1080:r=60:d=4',
    '-c:v',
    'libx264',
    '-preset',
    'ultrafast',
    '-pix_fmt',
    'yuv420p',
    '-movflags',
    '+faststart',
    file,
  ]);
  return file;
}

// Runs in the page: counts draws, uploads and presented frames over a window of playback.
async function measurePlayback(seconds) {
  const {player, video} = fixture;
  const gl = player.gl;
  if (!gl) throw new Error('no WebGL 2 context');
  const counts = {draws: 0, uploads: 0, presented: 0, drawMs: []};
  const upload = gl.texImage2D.bind(gl);
  gl.texImage2D = (...args) => {
    counts.uploads++;
    return upload(...args);
  };
  const draw = player.renderFrame.bind(player);
  player.renderFrame = () => {
    const start = performance.now();
    draw();
    counts.drawMs.push(performance.now() - start);
    counts.draws++;
  };
  const onFrame = () => {
    counts.presented++;
    video.requestVideoFrameCallback(onFrame);
  };

  player.setParams({
    brightness: 0.03,
    contrast: 1.1,
    gamma: 1.05,
    saturation: 1.15,
    vibrance: 0.2,
    temperature: 0.05,
    shadowRgb: [0.01, 0, -0.02],
    highlightRgb: [0.02, 0.01, -0.01],
    sharpness: 0.45,
  });
  video.loop = true;
  await video.play();
  // Let playback settle before the window opens.
  await new Promise((resolve) => setTimeout(resolve, 500));
  player.startLoop();
  const before = video.getVideoPlaybackQuality();
  for (const key of ['draws', 'uploads']) counts[key] = 0;
  counts.drawMs.length = 0;
  video.requestVideoFrameCallback(onFrame);
  const start = performance.now();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const elapsedSec = (performance.now() - start) / 1000;
  const end = video.getVideoPlaybackQuality();
  video.pause();
  // Let the pause settle, then count what the loop still draws.
  await new Promise((resolve) => setTimeout(resolve, 500));
  const drawsWhilePlaying = counts.draws;
  const pausedStart = performance.now();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const pausedSec = (performance.now() - pausedStart) / 1000;
  const pausedDraws = counts.draws - drawsWhilePlaying;
  player.stopLoop();
  player.renderFrame = draw;
  gl.texImage2D = upload;
  const sorted = counts.drawMs.sort((a, b) => a - b);
  return {
    elapsedSec,
    size: [video.videoWidth, video.videoHeight],
    draws: drawsWhilePlaying,
    uploads: counts.uploads,
    pausedDrawsPerSec: pausedDraws / pausedSec,
    presented: counts.presented,
    decoded: end.totalVideoFrames - before.totalVideoFrames,
    dropped: end.droppedVideoFrames - before.droppedVideoFrames,
    callMedianMs: sorted[Math.floor(sorted.length / 2)] ?? NaN,
  };
}

// Runs in the page, video paused: draws finished on the GPU.
function measureFinishedDraw(draws) {
  const {player} = fixture;
  const gl = player.gl;
  const times = [];
  // Reading a pixel back waits for the whole draw; finish() in a browser may only flush.
  const pixel = new Uint8Array(4);
  for (let i = 0; i < draws; i++) {
    const start = performance.now();
    player.renderFrame();
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  if (gl.isContextLost()) throw new Error('the WebGL context was lost');
  return {medianMs: times[Math.floor(draws / 2)], p90Ms: times[Math.floor(draws * 0.9)]};
}

const dir = mkdtempSync(join(tmpdir(), 'vidora-gl-bench-'));
const server = await startStaticServer({
  '/index.html': join(FIXTURES, 'renderer_page.html'),
  '/renderer_page.js': join(FIXTURES, 'renderer_page.js'),
  '/gl-player.js': join(REPO, 'ui', 'gl-player.js'),
  '/clip.mp4': makeClip(dir),
});
const browser = await launchChromium();
try {
  const page = await browser.newPage({viewport: {width: 1280, height: 800}});
  await page.goto(`${server.origin}/index.html`);
  await page.evaluate(() => fixture.load('/clip.mp4'));
  const playback = await page.evaluate(measurePlayback, MEASURE_SEC);
  const finished = await page.evaluate(measureFinishedDraw, TIMED_DRAWS);
  const perSec = (n) => (n / playback.elapsedSec).toFixed(1);
  console.log(
      `gl_player_bench: ${playback.size.join('x')} clip at 60 fps, ` +
      `${playback.elapsedSec.toFixed(2)} s of playback`);
  console.log(`  frames drawn:        ${perSec(playback.draws)} /s`);
  console.log(`  frame uploads:       ${perSec(playback.uploads)} /s`);
  console.log(`  video presented:     ${perSec(playback.presented)} /s (frame callbacks)`);
  console.log(`  video decoded:       ${perSec(playback.decoded)} /s, dropped ${playback.dropped}`);
  console.log(`  frames drawn paused: ${playback.pausedDrawsPerSec.toFixed(1)} /s`);
  console.log(`  one draw, call only: ${playback.callMedianMs.toFixed(2)} ms median`);
  console.log(
      `  one draw, finished:  ${finished.medianMs.toFixed(2)} ms median, ` +
      `${finished.p90Ms.toFixed(2)} ms p90 (upload and pass finished on the GPU, paused)`);
} finally {
  await browser.close();
  await server.close();
  rmSync(dir, {recursive: true, force: true});
}
