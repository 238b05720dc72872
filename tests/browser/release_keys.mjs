// Minisign key pairs and signatures for the update tests, made by the
// system's minisign command in a folder the caller owns. The core takes a
// key, and a manifest carries a signature, as Base64 of the file's text.
//
//   const key = await makeKeyPair(folder, 'trusted');
//   coreArgs: ['--update-pubkey', key.publicKey]
//   signature: await key.sign(bytes)
import { execFile } from 'node:child_process';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

const base64Of = async (file) => (await readFile(file)).toString('base64');

/** A new key pair in `folder`/`name`: {publicKey, sign(bytes)}, both as Base64 of the file text. */
export async function makeKeyPair(folder, name) {
  const dir = path.join(folder, name);
  await mkdir(dir, { recursive: true });
  const publicFile = path.join(dir, 'key.pub');
  const secretFile = path.join(dir, 'key.sec');
  // -W: a secret key without a password, so signing asks nothing.
  await run('minisign', ['-G', '-W', '-p', publicFile, '-s', secretFile], { timeout: 60_000 });
  let signed = 0;
  return {
    publicKey: await base64Of(publicFile),
    async sign(bytes) {
      const file = path.join(dir, `release-${++signed}.bin`);
      await writeFile(file, bytes);
      await run('minisign', ['-S', '-s', secretFile, '-m', file, '-x', `${file}.minisig`], { timeout: 60_000 });
      return base64Of(`${file}.minisig`);
    },
  };
}
