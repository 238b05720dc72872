// Tiny clips for the browser tests, made by the real ffmpeg into a temporary
// folder the test owns.
//
//   const folder = await makeClipFolder(t);         // removed after the test
//   const h264 = await makeClip(folder, 'a.mp4');
//   const hevc = await makeClip(folder, 'b.mp4', { codec: 'hevc' });
//   const fast = await makeClip(folder, 'c.mp4', { fps: 120 });
//   const loud = await makeClip(folder, 'd.mp4', { codec: 'hevc', sound: true });
//   const song = await makeSoundClip(folder, 'e.mp4');
import { execFile } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

// Output arguments per codec: the fastest settings, in a container the
// browser can play (or, for HEVC, at least recognise).
const CODECS = {
  h264: ['-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-movflags', '+faststart'],
  hevc: [
    '-c:v', 'libx265', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-tag:v', 'hvc1',
    '-x265-params', 'log-level=error', '-movflags', '+faststart',
  ],
  vp9: ['-c:v', 'libvpx-vp9', '-deadline', 'realtime', '-cpu-used', '8', '-pix_fmt', 'yuv420p'],
};

const AAC = ['-c:a', 'aac', '-b:a', '64k'];

/**
 * A new empty folder; with a test context `t` it is removed after that test
 * (or, from a before() hook, after the suite).
 */
export async function makeClipFolder(t, prefix = 'vidora-clips-') {
  const folder = await mkdtemp(path.join(os.tmpdir(), prefix));
  t?.after(() => rm(folder, { recursive: true, force: true }));
  return folder;
}

/**
 * Writes a test-pattern clip `name` into `folder` and returns its path.
 *
 * options: codec 'h264' (default), 'hevc' or 'vp9'; fps (30); width × height
 * (160 × 90); seconds (1); hue, a turn of the pattern's colours in degrees, to
 * tell clips apart on screen; colour, an ffmpeg colour ('red', '0x202020'),
 * for a picture of that one colour instead of the pattern; sound, true for an
 * AAC tone beside the picture, as phones and cameras record.
 */
export async function makeClip(
  folder,
  name,
  { codec = 'h264', fps = 30, width = 160, height = 90, seconds = 1, hue = 0, colour = null, sound = false } = {},
) {
  const output = CODECS[codec];
  if (!output) throw new Error(`no such codec: ${codec}`);
  const file = path.join(folder, name);
  const source = colour
    ? `color=c=${colour}:size=${width}x${height}:rate=${fps}`
    : `testsrc2=size=${width}x${height}:rate=${fps},hue=h=${hue}`;
  const frames = String(Math.max(1, Math.round(fps * seconds)));
  const tone = sound ? ['-f', 'lavfi', '-i', `sine=frequency=440:duration=${seconds}`, ...AAC] : [];
  await run(
    'ffmpeg',
    ['-v', 'error', '-nostdin', '-y', '-f', 'lavfi', '-i', source, ...tone, '-frames:v', frames, ...output, file],
    { timeout: 60_000 },
  );
  return file;
}

/** Writes an MP4 `name` into `folder` that holds a second of sound and no picture; returns its path. */
export async function makeSoundClip(folder, name) {
  const file = path.join(folder, name);
  await run(
    'ffmpeg',
    ['-v', 'error', '-nostdin', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=1', ...AAC, file],
    { timeout: 60_000 },
  );
  return file;
}
