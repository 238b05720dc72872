// How every browser test and benchmark starts Debian's chromium: found on
// PATH (scripts/install-deps installs it, never a downloaded browser), with
// WebGL 2 on SwiftShader and none of the background connections that this
// closed network refuses.
import { accessSync, constants as fsConstants } from 'node:fs';
import path from 'node:path';

import { chromium } from 'playwright-core';

export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--enable-unsafe-swiftshader',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export function findOnPath(name) {
  for (const folder of (process.env.PATH ?? '').split(path.delimiter)) {
    const candidate = path.join(folder, name);
    try {
      accessSync(candidate, fsConstants.X_OK);
      return candidate;
    } catch {
      // not in this folder
    }
  }
  throw new Error(`${name} is not on PATH (scripts/install-deps installs it)`);
}

/// A headless chromium as the tests use it.
export function launchChromium() {
  return chromium.launch({ executablePath: findOnPath('chromium'), headless: true, args: CHROMIUM_ARGS });
}
