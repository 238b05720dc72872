// A copy of vidora-headless beside a stand-in ffmpeg that holds every run
// naming a file of one folder at a gate until the test opens it; any other
// run, and every run once the gate is open, goes straight on to the real
// ffmpeg. The program looks for its tools beside itself before the system's
// folders, so the copy starts the stand-in; ffprobe stays the system's.
//
//   const tools = await gatedTools(t, folder);
//   const app = await openApp({ program: tools.program });
//   ...                                  // analyses, copies, encodes of folder wait
//   tools.open();                        // they go on
import { execFile } from 'node:child_process';
import { constants, openSync } from 'node:fs';
import { chmod, copyFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { makeClipFolder } from './clips.mjs';
import { HEADLESS } from './driver.mjs';

const run = promisify(execFile);

const shellQuoted = (text) => `'${String(text).replaceAll("'", "'\\''")}'`;

/**
 * The program to start and `open()`, which lets the held runs go on (later
 * ones pass at once). The gate opens by itself after the test, so that no
 * stand-in is left waiting.
 */
export async function gatedTools(t, heldFolder) {
  const folder = await makeClipFolder(t, 'vidora-gated-');
  const program = path.join(folder, path.basename(HEADLESS));
  await copyFile(HEADLESS, program);
  await chmod(program, 0o755);

  const gate = path.join(folder, 'gate');
  await run('mkfifo', [gate]);
  const { stdout } = await run('sh', ['-c', 'command -v ffmpeg']);
  const ffmpeg = path.join(folder, 'ffmpeg');
  // Opening the gate for reading waits until the test holds it open for
  // writing; ":" reads nothing, so one open end lets every run through.
  await writeFile(
    ffmpeg,
    [
      '#!/bin/sh',
      'case "$*" in',
      `  *${shellQuoted(heldFolder)}*) : < ${shellQuoted(gate)} ;;`,
      'esac',
      `exec ${shellQuoted(stdout.trim())} "$@"`,
      '',
    ].join('\n'),
  );
  await chmod(ffmpeg, 0o755);

  // The open end is kept until the test process ends: a stand-in that the
  // core starts late, while it closes, must not find the gate shut again.
  let writer = -1;
  const open = () => {
    if (writer < 0) writer = openSync(gate, constants.O_RDWR | constants.O_NONBLOCK);
  };
  t.after(open);
  return { program, open };
}
