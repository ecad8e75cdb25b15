// The update in the real application: the start-up check finds a newer release on a fake release
// feed, the banner's "Update now" downloads the installer from a TLS file host of the script's own,
// the signature made with the script's release key holds, the stand-in opener receives the file,
// and the application ends with exit code 0. The application runs under a small wrapper that
// records its exit status. Env: TAVIK_E2E_BINARY, HOME.
import { execFileSync } from 'node:child_process';
import { createHash, createPrivateKey, sign } from 'node:crypto';
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { check, until, withSession } from './webdriver.mjs';

const home = process.env.HOME;
const work = join(home, 'update-e2e');
const tmp = join(home, 'tmp');
mkdirSync(work, { recursive: true });
mkdirSync(tmp, { recursive: true });
const sh = (script) => execFileSync('sh', ['-c', script], { cwd: work, encoding: 'utf8' });

// A certificate authority and a server certificate for 127.0.0.1; the release key pair.
sh(`printf 'subjectAltName=IP:127.0.0.1\\n' > san.cnf &&
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=e2e-ca 2>/dev/null &&
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr -subj /CN=127.0.0.1 2>/dev/null &&
  openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 -extfile san.cnf 2>/dev/null &&
  openssl genpkey -algorithm ed25519 -out release.pem`);
const publicKey = sh('openssl pkey -in release.pem -pubout -outform DER | base64 -w0');
const installer = Buffer.from('#!/bin/sh\necho installer\n'.repeat(2000));
const signature = sign(null, createHash('sha256').update(installer).digest(), createPrivateKey(readFileSync(join(work, 'release.pem')))).toString('base64');

const listen = (server) => new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
const downloads = [];
const host = https.createServer({ cert: readFileSync(join(work, 'server.pem')), key: readFileSync(join(work, 'server.key')) }, (req, res) => {
  downloads.push(req.url);
  res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': installer.length });
  res.end(installer);
});
const hostPort = await listen(host);
const downloadUrl = `https://127.0.0.1:${hostPort}/Tavik-2.4.0.AppImage`;
const feed = http.createServer((req, res) => {
  res.writeHead(200, { 'content-type': 'application/json' });
  res.end(JSON.stringify({
    tag: 'v2.4.0', version: '2.4.0', htmlUrl: 'https://example.invalid/releases/2.4.0',
    asset: { id: 7, name: 'Tavik-2.4.0.AppImage', downloadUrl, signature },
  }));
});
const feedPort = await listen(feed);

// The opener records what it is handed; the wrapper records how the application ended.
const stubs = join(home, 'stub-bin');
mkdirSync(stubs, { recursive: true });
const openedLog = join(home, 'xdg-open.log');
writeFileSync(join(stubs, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedLog}'\n`);
chmodSync(join(stubs, 'xdg-open'), 0o755);
const exitLog = join(home, 'exit-status');
const wrapper = join(stubs, 'tavik-recording-exit');
writeFileSync(wrapper, `#!/bin/sh\n'${process.env.TAVIK_E2E_BINARY}' "$@"\necho $? > '${exitLog}'\n`);
chmodSync(wrapper, 0o755);

try {
  await withSession(wrapper, async (wd) => {
    await check('"Update now" downloads, checks and launches the installer, then the application exits with 0', async () => {
      await until('the update banner', () => wd.run('return !!document.querySelector("[data-update-banner]");'), 30000);
      // clicked after the script returns: the application may already be quitting when the click's own answer would come
      await wd.run(`setTimeout(() => { for (const b of document.querySelectorAll("[data-update-banner] button")) if (b.textContent === "Update now") b.click(); }, 0); return true;`);
      await until('the exit', () => existsSync(exitLog), 60000);
      assert.equal(readFileSync(exitLog, 'utf8').trim(), '0');
      assert.deepEqual(downloads, ['/Tavik-2.4.0.AppImage']);
      const opened = readFileSync(openedLog, 'utf8').trim().split('\n');
      assert.equal(opened.length, 1);
      assert.match(opened[0], new RegExp(`^${tmp}/tavik-update-[A-Za-z0-9]{6}/tavik-update-2\\.4\\.0-Tavik-2\\.4\\.0\\.AppImage$`));
      assert.deepEqual(readFileSync(opened[0]), installer);
    });
  }, {
    env: {
      PATH: `${stubs}:${process.env.PATH}`,
      TMPDIR: tmp,
      MERROW_BASE_URL: `http://127.0.0.1:${feedPort}`,
      TAVIK_SKIP_UPDATE_CHECK: '0',
      TAVIK_TEST_CA_FILE: join(work, 'ca.pem'),
      TAVIK_TEST_RELEASE_PUBLIC_KEY: publicKey,
    },
  });
} finally {
  for (const server of [host, feed]) {
    server.closeAllConnections();
    server.close();
  }
}
