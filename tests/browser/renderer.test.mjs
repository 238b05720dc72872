// The live colour preview renderer (gl-player.js as the program carries it) in a real browser,
// on a fixture page of its own: tiny clips made by ffmpeg are drawn through WebGL 2, the canvas
// is read back in the same task as the draw and compared with an independent model of the
// per-pixel formulas.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';
import {fileURLToPath} from 'node:url';
import {launchChromium} from './chromium.mjs';

import {readPageFiles} from './driver.mjs';
import {expectedFrame, largestDifference} from './fixtures/grade_model.mjs';
import {startStaticServer} from './fixtures/static_server.mjs';

const HERE = fileURLToPath(new URL('.', import.meta.url));

// Float rounding in the shader and the 8-bit readback; far below any formula mistake.
const TOLERANCE = 2;
// The solid clip's colour and how far 4:2:0 YUV may move it.
const SOLID_RGB = [200, 140, 100];
const YUV_TOLERANCE = 6;
// The quadrants clip: where each colour is, as fractions of the frame. Its pure colours lie
// at the edge of what YUV holds, so they come back less exactly than the solid one.
const QUADRANT_TOLERANCE = 16;
const QUADRANTS = [
  ['top left', 0.25, 0.25, [255, 0, 0]],
  ['top right', 0.75, 0.25, [0, 255, 0]],
  ['bottom left', 0.25, 0.75, [0, 0, 255]],
  ['bottom right', 0.75, 0.75, [255, 255, 255]],
];

const NEUTRAL = {
  brightness: 0,
  contrast: 1,
  gamma: 1,
  saturation: 1,
  vibrance: 0,
  temperature: 0,
  shadowRgb: [0, 0, 0],
  highlightRgb: [0, 0, 0],
  sharpness: 0,
};
// A warm preset-like look with every parameter away from neutral.
const WARM_LOOK = {
  brightness: 0.04,
  contrast: 1.15,
  gamma: 1.1,
  saturation: 1.2,
  vibrance: 0.3,
  temperature: 0.08,
  shadowRgb: [0.02, 0, -0.03],
  highlightRgb: [0.03, 0.01, -0.02],
  sharpness: 0.45,
};

function ffmpeg(args) {
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args]);
}

// Tagged BT.709 so that the browser converts back with the matrix the encoder used.
const BT709 = ['-colorspace', 'bt709', '-color_primaries', 'bt709', '-color_trc', 'bt709'];
const TO_YUV = 'scale=out_color_matrix=bt709:out_range=tv,format=yuv420p';

function makeClips(dir) {
  const hex = SOLID_RGB.map((v) => v.toString(16).padStart(2, '0')).join('');
  const clips = {
    solid: join(dir, 'solid.mp4'),
    bars: join(dir, 'bars.webm'),
    quadrants: join(dir, 'quadrants.mp4'),
    redThenBlue: join(dir, 'red_then_blue.mp4'),
    widePixels: join(dir, 'wide_pixels.mp4'),
    tallPixels: join(dir, 'tall_pixels.mp4'),
    counter: join(dir, 'counter.mp4'),
  };
  ffmpeg([
    '-f', 'lavfi', '-i', `color=c=0x${hex}:s=64x48:r=30:d=1`, '-vf', TO_YUV, ...BT709, '-c:v',
    'libx264', '-preset', 'ultrafast', clips.solid
  ]);
  // Colour bars: strong and weak colours, and edges for the sharpening.
  ffmpeg([
    '-f', 'lavfi', '-i', 'smptebars=s=96x64:r=30:d=1', '-vf', TO_YUV, ...BT709, '-c:v',
    'libvpx-vp9', '-deadline', 'realtime', '-b:v', '0', '-crf', '10', clips.bars
  ]);
  // Tells up from down and left from right; another size than the solid clip.
  const quadrants = (w, h) => {
    const box = (x, y, c) => `drawbox=x=${x}:y=${y}:w=${w / 2}:h=${h / 2}:c=${c}:t=fill`;
    return `color=c=red:s=${w}x${h}:r=30:d=1,${box(w / 2, 0, 'lime')},${box(0, h / 2, 'blue')},${
        box(w / 2, h / 2, 'white')}`;
  };
  ffmpeg([
    '-f', 'lavfi', '-i', quadrants(96, 64), '-vf', TO_YUV, ...BT709, '-c:v', 'libx264', '-preset',
    'ultrafast', clips.quadrants
  ]);
  // Coded 80 x 60 with pixels twice as wide, or twice as tall, as they are high: shown at
  // another shape than the coded one, as camcorder and anamorphic modes are.
  for (const [file, sar] of [[clips.widePixels, '2'], [clips.tallPixels, '1/2']]) {
    ffmpeg([
      '-f', 'lavfi', '-i', quadrants(80, 60), '-vf', `${TO_YUV},setsar=${sar}`, ...BT709, '-c:v',
      'libx264', '-preset', 'ultrafast', file
    ]);
  }
  // Every frame another grey (luma 8 x its number), so that a frame can be told from the next.
  ffmpeg([
    '-f', 'lavfi', '-i', 'nullsrc=s=64x48:r=30:d=2,format=yuv420p', '-vf',
    'geq=lum=\'mod(N*8,256)\':cb=128:cr=128', ...BT709, '-c:v', 'libx264', '-preset', 'ultrafast',
    '-g', '15', clips.counter
  ]);
  ffmpeg([
    '-f', 'lavfi', '-i', 'color=c=red:s=64x48:r=30:d=1', '-f', 'lavfi', '-i',
    'color=c=blue:s=64x48:r=30:d=1', '-filter_complex', `[0][1]concat=n=2,${TO_YUV}`, ...BT709,
    '-c:v', 'libx264', '-preset', 'ultrafast', '-g', '10', clips.redThenBlue
  ]);
  return clips;
}

describe('preview renderer', {timeout: 240_000}, () => {
  let dir;
  let server;
  let foreignServer;
  let browser;

  // A fresh fixture page; `withoutWebGL2` makes the canvas refuse a WebGL 2 context.
  async function openFixture({withoutWebGL2 = false} = {}) {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error));
    if (withoutWebGL2) {
      await page.addInitScript(() => {
        const getContext = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function(kind, ...rest) {
          return kind === 'webgl2' ? null : getContext.call(this, kind, ...rest);
        };
      });
    }
    await page.goto(`${server.origin}/index.html`);
    return {page, errors};
  }

  const load = (page, clip, options) =>
      page.evaluate(([url, o]) => fixture.load(url, o), [`/${clip}`, options ?? {}]);
  const seek = (page, atSec) => page.evaluate((t) => fixture.seek(t), atSec);
  // Draws through the given operation and reads the buffer back in the same task.
  const drawAndRead = (page, operation, ...args) => page.evaluate(
      ([name, a]) => fixture.drawAndRead((player) => player[name](...a)),
      [operation, args],
  );
  const source = (page) => drawAndRead(page, 'setShowOriginal', true);

  function assertFrameMatches(actual, expected, what) {
    assert.equal(actual.width, expected.width, `${what}: width`);
    assert.equal(actual.height, expected.height, `${what}: height`);
    const worst = largestDifference(actual, expected);
    assert.ok(
        worst.diff <= TOLERANCE,
        `${what}: pixel (${worst.x}, ${worst.y}) channel ${worst.channel} is ${worst.actual}, ` +
            `expected ${worst.expected}`,
    );
  }

  const pixel = (frame, x, y) =>
      frame.rgba.slice((y * frame.width + x) * 4, (y * frame.width + x) * 4 + 3);
  const near = (actual, expected, tolerance) =>
      actual.every((v, i) => Math.abs(v - expected[i]) <= tolerance);

  // The canvas as the page shows it (not its drawing buffer, which is not kept once shown),
  // as its mean colour: for the single-colour clips that is the colour of every pixel.
  async function shownColour(page) {
    const png = await page.locator('#gl-canvas').screenshot();
    const rgb = execFileSync(
        'ffmpeg', ['-v', 'error', '-i', 'pipe:0', '-f', 'rawvideo', '-pix_fmt', 'rgb24', 'pipe:1'],
        {input: png});
    const sum = [0, 0, 0];
    for (let i = 0; i < rgb.length; i++) sum[i % 3] += rgb[i];
    return sum.map((v) => Math.round((v * 3) / rgb.length));
  }
  // Resolves after `count` animation frames of the page.
  const framesLater = (page, count) => page.evaluate(
      (n) => new Promise((resolve) => {
        const step = () => (--n <= 0 ? resolve() : requestAnimationFrame(step));
        requestAnimationFrame(step);
      }),
      count);

  // The picture shows the clip itself: upright, not mirrored, every part in its place.
  function assertQuadrants(frame, what) {
    for (const [where, fx, fy, rgb] of QUADRANTS) {
      const at = pixel(frame, Math.floor(frame.width * fx), Math.floor(frame.height * fy));
      assert.ok(near(at, rgb, QUADRANT_TOLERANCE), `${what}: ${where} is ${at}, expected ${rgb}`);
    }
  }
  function assertSolid(frame, what) {
    for (let i = 0; i < frame.rgba.length; i += 4) {
      const at = frame.rgba.slice(i, i + 3);
      assert.ok(near(at, SOLID_RGB, YUV_TOLERANCE), `${what}: pixel ${i / 4} is ${at}`);
    }
  }

  before(async () => {
    dir = mkdtempSync(join(tmpdir(), 'vidora-renderer-'));
    const clips = makeClips(dir);
    const files = {
      '/index.html': join(HERE, 'fixtures', 'renderer_page.html'),
      '/renderer_page.js': join(HERE, 'fixtures', 'renderer_page.js'),
      '/gl-player.js': (await readPageFiles()).get('/gl-player.js'),
      '/solid.mp4': clips.solid,
      '/bars.webm': clips.bars,
      '/quadrants.mp4': clips.quadrants,
      '/red_then_blue.mp4': clips.redThenBlue,
      '/wide_pixels.mp4': clips.widePixels,
      '/tall_pixels.mp4': clips.tallPixels,
      '/counter.mp4': clips.counter,
    };
    server = await startStaticServer(files);
    // Another origin that does not permit cross-origin use of its media.
    foreignServer = await startStaticServer({'/solid.mp4': clips.solid});
    browser = await launchChromium();
  });

  after(async () => {
    await browser?.close();
    await server?.close();
    await foreignServer?.close();
    if (dir) rmSync(dir, {recursive: true, force: true});
  });

  test('before any parameters the frame is drawn unchanged but sharpened by 0.8', async () => {
    const {page} = await openFixture();
    await load(page, 'bars.webm');
    const drawn = await drawAndRead(page, 'renderFrame');
    const src = await source(page);
    assertFrameMatches(drawn, expectedFrame(src, {sharpness: 0.8}), 'start record');
    // The bars' edges must make the sharpening visible, or the comparison proves nothing.
    assert.ok(largestDifference(drawn, src).diff > 10, 'sharpening changed no pixel');
    await page.close();
  });

  test('neutral parameters reproduce the source frame', async () => {
    const {page} = await openFixture();
    await load(page, 'solid.mp4');
    const src = await source(page);
    assertSolid(src, 'source');
    await drawAndRead(page, 'setShowOriginal', false);
    assertFrameMatches(await drawAndRead(page, 'setParams', NEUTRAL), src, 'neutral, solid');

    await load(page, 'quadrants.mp4');
    assertQuadrants(await drawAndRead(page, 'renderFrame'), 'neutral, quadrants');

    await load(page, 'bars.webm');
    const bars = await source(page);
    assertFrameMatches(await drawAndRead(page, 'setShowOriginal', false), bars, 'neutral, bars');
    await page.close();
  });

  describe('graded frames follow the per-pixel formulas', () => {
    const cases = [
      ['a warm look', WARM_LOOK],
      [
        'strong tints weigh shadows and highlights', {
          ...NEUTRAL,
          shadowRgb: [0.3, 0, -0.2],
          highlightRgb: [-0.1, 0.2, 0.3],
        }
      ],
      [
        'saturation 0 with warmth and tints stays grey', {
          ...NEUTRAL,
          saturation: 0,
          temperature: 0.5,
          shadowRgb: [0.2, 0, 0],
          highlightRgb: [0, 0, 0.2],
        }
      ],
      [
        'saturation exactly 0.05 skips warmth and tints',
        {...NEUTRAL, saturation: 0.05, temperature: 0.5}
      ],
      ['saturation 0.0501 applies warmth', {...NEUTRAL, saturation: 0.0501, temperature: 0.5}],
      ['temperature 1 moves red and blue by 0.30', {...NEUTRAL, temperature: 1}],
      ['vibrance boosts weak colours most', {...NEUTRAL, vibrance: 0.5}],
      ['a large vibrance boost is limited to 1.8', {...NEUTRAL, vibrance: 1.5}],
      ['a large negative vibrance is limited to 0.2', {...NEUTRAL, vibrance: -1.2}],
      ['gamma 0.1 acts as 0.2', {...NEUTRAL, gamma: 0.1}],
      ['gamma 2 brightens the mid-tones', {...NEUTRAL, gamma: 2}],
      [
        'contrast 0 flattens to mid-grey plus brightness',
        {...NEUTRAL, contrast: 0, brightness: 0.1}
      ],
      ['strong sharpening is clamped', {...NEUTRAL, sharpness: 1.25}],
      ['sharpness exactly 0.05 does not sharpen', {...NEUTRAL, sharpness: 0.05}],
      ['an empty record is neutral and unsharpened', {}],
      [
        'null and non-numbers fall back', {
          brightness: Number.NaN,
          contrast: null,
          gamma: null,
          saturation: null,
          vibrance: null,
          temperature: Number.NaN,
          shadowRgb: null,
          highlightRgb: null,
          sharpness: null,
        }
      ],
    ];
    let page;
    const sources = {};

    before(async () => {
      ({page} = await openFixture());
      for (const clip of ['solid.mp4', 'bars.webm']) {
        await load(page, clip);
        sources[clip] = await source(page);
      }
      await drawAndRead(page, 'setShowOriginal', false);
    });
    after(() => page.close());

    for (const clip of ['solid.mp4', 'bars.webm']) {
      test(clip, async (t) => {
        await load(page, clip);
        for (const [name, params] of cases) {
          await t.test(name, async () => {
            const drawn = await drawAndRead(page, 'setParams', params);
            assertFrameMatches(drawn, expectedFrame(sources[clip], params), name);
          });
        }
      });
    }

    test('saturation 0 draws every pixel grey', async () => {
      await load(page, 'bars.webm');
      const drawn = await drawAndRead(page, 'setParams', {...WARM_LOOK, saturation: 0});
      for (let i = 0; i < drawn.rgba.length; i += 4) {
        const [r, g, b] = drawn.rgba.slice(i, i + 3);
        assert.ok(Math.max(r, g, b) - Math.min(r, g, b) <= 1, `pixel ${i / 4} is ${[r, g, b]}`);
      }
    });
  });

  test('the divider shows the source left of it and the look right of it', async () => {
    const {page} = await openFixture();
    await load(page, 'solid.mp4');
    const src = await source(page);
    await drawAndRead(page, 'setShowOriginal', false);
    const graded = await drawAndRead(page, 'setParams', WARM_LOOK);
    const sourceColour = pixel(src, 0, 0);
    const gradedColour = pixel(graded, 0, 0);
    assert.notDeepEqual(gradedColour, sourceColour);

    const half = await drawAndRead(page, 'setSplit', true, 0.5);
    for (let y = 0; y < half.height; y++) {
      for (let x = 0; x < half.width; x++) {
        const want = x < half.width / 2 ? sourceColour : gradedColour;
        assert.deepEqual(pixel(half, x, y), want, `pixel (${x}, ${y}) with the divider at 0.5`);
      }
    }

    const positions = [
      ['at 0.3', [true, 0.3], 0.3],
      ['without a position, back at 0.5', [true], 0.5],
      ['off', [false, 0.3], -1],
    ];
    for (const [what, args, splitPos] of positions) {
      const drawn = await drawAndRead(page, 'setSplit', ...args);
      assertFrameMatches(drawn, expectedFrame(src, WARM_LOOK, {splitPos}), `divider ${what}`);
    }

    // The held original covers the whole picture, divider or not.
    await drawAndRead(page, 'setSplit', true, 0.7);
    assertFrameMatches(await drawAndRead(page, 'setShowOriginal', true), src, 'held original');
    assertFrameMatches(
        await drawAndRead(page, 'setShowOriginal', false),
        expectedFrame(src, WARM_LOOK, {splitPos: 0.7}),
        'original released',
    );
    await page.close();
  });

  test('the drawing buffer follows the video\'s resolution, not its displayed size', async () => {
    const {page} = await openFixture();
    const sizeOf = () => page.evaluate(() => {
      const {player, canvas} = fixture;
      return {
        buffer: [canvas.width, canvas.height],
        shown: canvas.clientWidth,
        texel: Array.from(player.gl.getUniform(player.program, player.u.texel)),
      };
    });
    const clips = [
      ['solid.mp4', 64, 48, assertSolid],
      ['quadrants.mp4', 96, 64, assertQuadrants],
      ['solid.mp4', 64, 48, assertSolid],
    ];
    for (const [clip, w, h, assertContent] of clips) {
      await load(page, clip);
      const src = await source(page);
      assertContent(src, `${clip} after a switch`);
      const drawn = await drawAndRead(page, 'setShowOriginal', false);
      assertFrameMatches(drawn, expectedFrame(src, {sharpness: 0.8}), `${clip} after a switch`);
      const size = await sizeOf();
      assert.deepEqual(size.buffer, [w, h]);
      assert.equal(size.shown, 320);
      assert.ok(
          Math.abs(size.texel[0] - 1 / w) < 1e-7 && Math.abs(size.texel[1] - 1 / h) < 1e-7,
          `texel ${size.texel} for ${w}x${h}`);
    }
    await page.close();
  });

  describe('a clip of pixels that are not square fills the canvas at its displayed shape', () => {
    // Coded 80 x 60 (4:3); shown at twice or half that aspect.
    const cases = [
      ['wide pixels (2:1)', 'wide_pixels.mp4', 8 / 3],
      ['tall pixels (1:2)', 'tall_pixels.mp4', 2 / 3],
    ];
    let page;
    before(async () => {
      ({page} = await openFixture());
    });
    after(() => page.close());

    for (const [what, clip, aspect] of cases) {
      test(what, async () => {
        await load(page, clip);
        const shown =
            await page.evaluate(() => [fixture.video.videoWidth, fixture.video.videoHeight]);
        assert.ok(
            Math.abs(shown[0] / shown[1] - aspect) < 0.02, `shown at ${shown}, aspect ${aspect}`);
        const src = await source(page);
        assert.deepEqual([src.width, src.height], shown, 'the drawing buffer');
        // Each quadrant where the clip has it: none left black or cut off.
        assertQuadrants(src, `${what}, source`);
        await drawAndRead(page, 'setShowOriginal', false);
        assertQuadrants(await drawAndRead(page, 'setParams', NEUTRAL), `${what}, neutral look`);
      });
    }
  });

  test('while playing, each draw shows the frame the video shows at that moment', async () => {
    const {page, errors} = await openFixture();
    await load(page, 'counter.mp4');
    const result = await page.evaluate(async () => {
      const {player, video} = fixture;
      const gl = player.gl;
      // Neutral and unsharpened: the drawn grey is the frame's own.
      player.setParams({});
      const reference = document.createElement('canvas');
      reference.width = reference.height = 4;
      const context = reference.getContext('2d', {willReadFrequently: true});
      const shownGrey = () => {
        context.drawImage(video, 0, 0, 4, 4);
        return context.getImageData(2, 2, 1, 1).data[0];
      };
      const drawnPixel = new Uint8Array(4);
      const found = {stable: 0, greys: new Set(), stale: []};
      const draw = player.renderFrame;
      player.renderFrame = function() {
        const before = shownGrey();
        draw.call(this);
        const after = shownGrey();
        // The video's frame may change at any moment; only a draw between two equal reads of
        // it tells which frame it had to show.
        if (before !== after) return;
        gl.readPixels(32, 24, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, drawnPixel);
        found.stable++;
        found.greys.add(before);
        if (Math.abs(drawnPixel[0] - before) > 3) found.stale.push([drawnPixel[0], before]);
      };
      const ended =
          new Promise((resolve) => video.addEventListener('ended', resolve, {once: true}));
      player.startLoop();
      await video.play();
      await ended;
      player.stopLoop();
      player.renderFrame = draw;
      return {stable: found.stable, frames: found.greys.size, stale: found.stale};
    });
    assert.deepEqual(result.stale, [], 'draws that showed another frame ([drawn, shown])');
    assert.ok(result.stable >= 20, `only ${result.stable} draws could be compared`);
    assert.ok(result.frames >= 5, `only ${result.frames} different frames were drawn`);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('after a lost context the picture comes back, with the look of the moment', async () => {
    const {page, errors} = await openFixture();
    await load(page, 'quadrants.mp4');
    const src = await source(page);
    await drawAndRead(page, 'setShowOriginal', false);
    const result = await page.evaluate(async (look) => {
      const {player, canvas} = fixture;
      const extension = player.gl.getExtension('WEBGL_lose_context');
      const lost = new Promise(
          (resolve) => canvas.addEventListener('webglcontextlost', resolve, {once: true}));
      extension.loseContext();
      const lostEvent = await lost;
      // Unclaimed, the context never comes back: nothing to wait for.
      if (!lostEvent.defaultPrevented) return {claimed: false};
      // A restore asked for while the loss is still being dispatched is ignored.
      await new Promise(requestAnimationFrame);
      // While the context is gone nothing throws, and a new look is kept for its return.
      player.setParams(look);
      player.renderFrame();
      // Read in the same task as the renderer's own handler, which runs first.
      const restored = new Promise(
          (resolve) => canvas.addEventListener(
              'webglcontextrestored', () => resolve(fixture.drawAndRead(() => {})), {once: true}));
      extension.restoreContext();
      return {claimed: true, frame: await restored};
    }, WARM_LOOK);
    assert.equal(result.claimed, true, 'the loss was not claimed, so the context stays lost');
    assertFrameMatches(result.frame, expectedFrame(src, WARM_LOOK), 'drawn on the restore');
    // The program, texture and buffer made again serve the later draws.
    assertFrameMatches(await drawAndRead(page, 'setShowOriginal', true), src, 'source after');
    assertFrameMatches(
        await drawAndRead(page, 'setSplit', true, 0.5),
        src,
        'held original with the divider after',
    );
    assertFrameMatches(
        await drawAndRead(page, 'setShowOriginal', false),
        expectedFrame(src, WARM_LOOK, {splitPos: 0.5}),
        'divider after',
    );
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a paused preview draws only when its picture changes, and keeps showing it', async () => {
    const {page, errors} = await openFixture();
    await load(page, 'red_then_blue.mp4', {atSec: 0.2});
    await page.evaluate(() => {
      const {player} = fixture;
      fixture.draws = 0;
      const draw = player.renderFrame;
      player.renderFrame = function() {
        fixture.draws++;
        return draw.call(this);
      };
      player.setParams({});
    });
    const draws = () => page.evaluate(() => fixture.draws);
    const red = [255, 0, 0];
    const blue = [0, 0, 255];
    // Red without its colour: its BT.709 luma.
    const redGrey = [54, 54, 54];
    const player = (operation, ...args) =>
        page.evaluate(([name, a]) => fixture.player[name](...a), [operation, args]);
    // What changes the picture, and what the canvas must show after it.
    const changes = [
      ['the loop starting', () => player('startLoop'), red],
      ['a look', () => player('setParams', {saturation: 0}), redGrey],
      ['the held original', () => player('setShowOriginal', true), red],
      ['a seek', () => seek(page, 1.5), blue],
      ['a seek back', () => seek(page, 0.2), red],
      ['the original released', () => player('setShowOriginal', false), redGrey],
      ['the divider past the right edge', () => player('setSplit', true, 1.01), red],
      ['a seek with the divider', () => seek(page, 1.5), blue],
    ];
    for (const [what, change, shows] of changes) {
      const before = await draws();
      await change();
      await framesLater(page, 5);
      const changed = await draws();
      assert.ok(changed > before, `${what}: not drawn`);
      await framesLater(page, 20);
      assert.equal(await draws(), changed, `${what}: drawn again with nothing new to show`);
      assert.equal(await page.evaluate(() => fixture.player._raf), null, `${what}: frames asked`);
      const colour = await shownColour(page);
      assert.ok(near(colour, shows, QUADRANT_TOLERANCE), `${what}: the canvas shows ${colour}`);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('every new frame reaches the canvas, paused or playing', async () => {
    const {page} = await openFixture();
    await load(page, 'red_then_blue.mp4', {atSec: 0.2});
    const centre = async (operation, ...args) => {
      const frame = await drawAndRead(page, operation, ...args);
      return pixel(frame, 32, 24);
    };
    const isRed = ([r, g, b]) => r > 200 && g < 60 && b < 60;
    const isBlue = ([r, g, b]) => r < 60 && g < 60 && b > 200;

    assert.ok(isRed(await centre('setParams', NEUTRAL)));
    // Redrawing a paused frame must keep it, and a seek while paused must replace it.
    assert.ok(isRed(await centre('renderFrame')));
    await seek(page, 1.5);
    assert.ok(isBlue(await centre('renderFrame')), 'seek forwards while paused');
    await seek(page, 0.2);
    assert.ok(isRed(await centre('renderFrame')), 'seek back while paused');

    // Playing with the loop running: once the blue half is presented, the loop's draw of that
    // very frame (its callback was requested before ours, so it runs first) must show it.
    const playing = await page.evaluate(async () => {
      const {player, video} = fixture;
      player.startLoop();
      await video.play();
      await new Promise((resolve) => {
        const wait = (now, meta) =>
            meta.mediaTime >= 1.2 ? resolve() : video.requestVideoFrameCallback(wait);
        video.requestVideoFrameCallback(wait);
      });
      const read = await new Promise(
          (resolve) => requestAnimationFrame(() => resolve(fixture.drawAndRead(() => {}))),
      );
      player.stopLoop();
      video.pause();
      const i = (24 * read.width + 32) * 4;
      return read.rgba.slice(i, i + 3);
    });
    assert.ok(isBlue(playing), `while playing the centre is ${playing}`);
    await page.close();
  });

  test('the loop runs once however often it is started, and stops', async () => {
    const {page, errors} = await openFixture();
    await load(page, 'solid.mp4');
    // Playing, so that the loop has a frame to draw on every animation frame.
    const counts = await page.evaluate(async () => {
      const {player, video} = fixture;
      video.loop = true;
      await video.play();
      const nextFrames = (n) => new Promise((resolve) => {
        const step = () => (--n === 0 ? resolve() : requestAnimationFrame(step));
        requestAnimationFrame(step);
      });
      let draws = 0;
      const draw = player.renderFrame;
      player.renderFrame = function() {
        draws++;
        return draw.call(this);
      };
      player.startLoop();
      player.startLoop();
      const atStart = draws;
      await nextFrames(10);
      const running = draws;
      player.stopLoop();
      player.stopLoop();
      const stopped = draws;
      await nextFrames(5);
      video.pause();
      return {atStart, running, stopped, after: draws, raf: player._raf};
    });
    assert.equal(counts.atStart, 0, 'the first frame is drawn on the first callback');
    assert.ok(counts.running >= 8 && counts.running <= 11, `${counts.running} draws in 10 frames`);
    assert.equal(counts.after, counts.stopped, 'drawing went on after stopLoop');
    assert.equal(counts.raf, null);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a frame the page may not read raises from the draw', async () => {
    const {page} = await openFixture();
    await page.evaluate(
        (url) => fixture.load(url, {crossOrigin: null}),
        `${foreignServer.origin}/solid.mp4`,
    );
    await assert.rejects(drawAndRead(page, 'setParams', NEUTRAL), /SecurityError|cross-origin/);
    // A readable clip afterwards is drawn again.
    await load(page, 'solid.mp4');
    const src = await source(page);
    assertFrameMatches(await drawAndRead(page, 'setShowOriginal', false), src, 'after the error');
    await page.close();
  });

  test('without WebGL 2 the preview stays empty and nothing throws', async () => {
    const {page, errors} = await openFixture({withoutWebGL2: true});
    await load(page, 'solid.mp4');
    const state = await page.evaluate(async () => {
      const {player, canvas} = fixture;
      player.setParams({...player.params, contrast: 1.3});
      player.setSplit(true, 0.25);
      player.setSplit(true);
      player.setShowOriginal(true);
      player.renderFrame();
      player.startLoop();
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      player.stopLoop();
      return {
        gl: player.gl,
        size: [canvas.width, canvas.height],
        contrast: player.params.contrast,
        split: [player.splitEnabled, player.splitPos],
        showOriginal: player.showOriginal,
      };
    });
    assert.deepEqual(state, {
      gl: null,
      size: [300, 150],
      contrast: 1.3,
      split: [true, 0.5],
      showOriginal: true,
    });
    assert.deepEqual(errors, []);
    await page.close();
  });
});
