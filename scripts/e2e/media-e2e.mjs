// The loopback media server in the real application: with its port held by a first instance of the
// application a second one still runs, and its page is told why its audio cannot play; with the
// port free, an audio element of our own page streams a generated MP3, seeks into the
// middle (the long file is fetched with a byte range then) and Web Audio hears it; the same address
// without the run's secret, which the page learns through the bridge, is refused.
// Env: TAVIK_E2E_BINARY (the executable), HOME (a private folder).
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import net from 'node:net';
import assert from 'node:assert/strict';
import { INVOKE, check, until, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const mediaPort = 17620;

function portIsFree(port) {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.once('error', () => resolve(false));
    s.listen(port, '127.0.0.1', () => s.close(() => resolve(true)));
  });
}

// A name with a space and a plus, so the path's encoding is part of the check.
const dir = `${process.env.HOME}/media folder`;
mkdirSync(dir, { recursive: true });
const mp3 = `${dir}/tone + voice.mp3`;
const made = spawnSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=600',
  '-ac', '1', '-ar', '44100', '-b:a', '128k', mp3]);
assert.equal(made.status, 0, String(made.stderr));

// The application binds the product port itself; another instance holding it would answer instead.
await until(`port ${mediaPort} to be free`, () => portIsFree(mediaPort), 30000, 250);

const PLAY_AND_SEEK = `
  const [url, done] = arguments;
  const fail = (what) => done({ error: what });
  const audio = document.createElement('audio');
  audio.crossOrigin = 'anonymous';
  audio.preload = 'metadata';
  audio.addEventListener('error', () => fail('media error ' + (audio.error && audio.error.code) + ' '
    + (audio.error && audio.error.message)));
  audio.src = url;
  document.body.appendChild(audio);
  (async () => {
    await new Promise((r) => audio.addEventListener('loadedmetadata', r, { once: true }));
    const context = new AudioContext();
    const analyser = context.createAnalyser();
    context.createMediaElementSource(audio).connect(analyser);
    analyser.connect(context.destination);
    const middle = audio.duration / 2;
    const seeked = new Promise((r) => audio.addEventListener('seeked', r, { once: true }));
    audio.currentTime = middle;
    await seeked;
    const afterSeek = audio.currentTime;
    await context.resume();
    await audio.play();
    const samples = new Float32Array(analyser.fftSize);
    let level = 0;
    for (let i = 0; i < 60 && level === 0; i++) {
      await new Promise((r) => setTimeout(r, 50));
      analyser.getFloatTimeDomainData(samples);
      for (const s of samples) level = Math.max(level, Math.abs(s));
    }
    done({ duration: audio.duration, middle, afterSeek, level, seekable: audio.seekable.length });
  })().catch((e) => fail(String(e)));`;

// The first session starts while a first instance of the application holds the port; the second
// once that instance has ended and the port is free again.
const first = spawn(binary, [], { stdio: ['ignore', 'ignore', 'inherit'] });
const firstEnded = new Promise((resolve) => first.once('exit', resolve));
const releasePort = async () => {
  if (first.exitCode === null && first.signalCode === null) first.kill();
  await firstEnded;
};

try {
  await until(`the first instance to take port ${mediaPort}`, async () => !(await portIsFree(mediaPort)), 30000, 250);
  await withSession(binary, async (wd) => {
    await check('a second instance still starts, and its page learns why its audio cannot play', async () => {
      try {
        await until('our page', async () => (await wd.url()).startsWith('tavik://localhost/'));
        await until('the bridge', () => wd.run('return typeof window.__tavikBridge?.invoke === "function";'));
        assert.deepEqual(await wd.runAsync(INVOKE, ['probe_speech_vad', {}]), { ok: true, value: true });
        const secret = await wd.runAsync(INVOKE, ['get_media_server_secret', {}]);
        assert.equal(secret.ok, false);
        assert.equal(secret.error, `Audio cannot play in this window: the media server's port ${mediaPort} is taken `
          + '(Address already in use (os error 98)), most likely by the application running already. Close it and start '
          + 'the application again, or open the file there.');
      } finally {
        await wd.end();
        await releasePort();
      }
      await until(`port ${mediaPort} to be free again`, () => portIsFree(mediaPort), 30000, 250);
    });

    await wd.start();
    await until('our page', async () => (await wd.url()).startsWith('tavik://localhost/'));

    const secret = await wd.runAsync(INVOKE, ['get_media_server_secret', {}]);
    await check('the page learns a secret of 64 hexadecimal digits', async () => {
      assert.equal(secret.ok, true, secret.error);
      assert.match(secret.value, /^[0-9a-f]{64}$/);
    });
    const plain = `http://127.0.0.1:${mediaPort}/files?path=${encodeURIComponent(mp3)}`;

    await check('without the secret the server answers 403', async () => {
      const status = await wd.runAsync(`const [url, done] = arguments;
        fetch(url, { method: 'HEAD' }).then((r) => done(r.status), (e) => done(String(e)));`, [plain]);
      assert.equal(status, 403);
      const outside = await fetch(plain, { method: 'HEAD' });
      assert.equal(outside.status, 403);
      const named = await fetch(`${plain}&secret=${secret.value}`, { method: 'HEAD' });
      assert.equal(named.status, 200);
      assert.equal(named.headers.get('x-content-type-options'), 'nosniff');
    });

    await check('an MP3 from the loopback server plays, seeks to the middle and is heard', async () => {
      const url = `${plain}&secret=${secret.value}`;
      const r = await wd.runAsync(PLAY_AND_SEEK, [url]);
      assert.equal(r.error, undefined, r.error);
      assert.ok(Math.abs(r.duration - 600) < 0.5, `duration ${r.duration}`);
      assert.ok(Math.abs(r.afterSeek - r.middle) < 0.5, `currentTime ${r.afterSeek} after seeking to ${r.middle}`);
      assert.ok(r.level > 0, 'the analyser heard nothing (cross-origin audio is muted unless CORS passes)');
    });
  });
} finally {
  await releasePort();
}
