// The transport's waveform in the real application: a generated MP3, imported through the bridge,
// is drawn in the editor from its mix peaks in channel 0's colour; a second run of the
// application under GDK_SCALE=2 backs the canvas with twice its CSS width, and the backing does
// not change while five seconds play.
// e2e-timeout: 200
import { spawnSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import assert from 'node:assert/strict';
import { INVOKE, check, until, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const dir = `${process.env.HOME}/recordings`;
mkdirSync(dir, { recursive: true });
const mp3 = `${dir}/waveform hearing.mp3`;
// a steady tone at half scale (the source's own amplitude is 1/8): the mix bars fill the strip
const made = spawnSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=330:sample_rate=22050:duration=30',
  '-af', 'volume=4', '-ac', '1', '-b:a', '32k', mp3]);
assert.equal(made.status, 0, `ffmpeg: ${made.stderr}`);

const canvas = 'document.querySelector("[data-waveform-canvas] canvas[role=slider]")';
const overlay = 'document.querySelector("[data-waveform-canvas] canvas[aria-hidden]")';
const backing = () => `const c = ${canvas}, o = ${overlay};
  return c && { width: c.width, height: c.height, cssWidth: c.getBoundingClientRect().width, cssHeight: c.getBoundingClientRect().height,
    overlayWidth: o.width, overlayHeight: o.height, ratio: window.devicePixelRatio };`;

async function openEditor(wd, id) {
  await until('our page', async () => (await wd.url()).startsWith('tavik://localhost/'));
  await wd.navigate(`tavik://localhost/zevuzoreduz/${encodeURIComponent(id)}`);
  await until('the bridge', () => wd.run('return typeof window.__tavikBridge?.invoke === "function";'));
  // the strip shows a placeholder until the audio source is known and a skeleton until the peaks are
  await until('the recording in the main element', () => wd.run('const a = document.querySelector("[data-main-audio]"); return a && a.duration > 29;'), 30000);
  await until('the waveform drawn at its width', async () => (await wd.run(`if (document.querySelector("[data-waveform-loading]")) return null; ${backing()}`))?.width > 100, 60000);
}

// The colour of the mix bars: channel 0's sky blue at opacity 0.85 over the transport's background.
const sky = [0x38, 0xbd, 0xf8];
const background = [0x11, 0x18, 0x27];
const drawn = sky.map((c, i) => Math.round(0.85 * c + 0.15 * background[i]));

let id;
await withSession(binary, async (wd) => {
  await until('our page', async () => (await wd.url()).startsWith('tavik://localhost/'));
  await until('the bridge', () => wd.run('return typeof window.__tavikBridge?.invoke === "function";'));
  const r = await wd.runAsync(INVOKE, ['process_audio_files', { request: { files: [mp3], metadata: { knownSpeakers: [] } } }]);
  assert.ok(r.ok, `import: ${r.error}`);
  id = r.value;
  await openEditor(wd, id);

  await check('a pixel column of the waveform shows the mix in channel 0\'s colour #38bdf8 over the strip', async () => {
    // until the mix peaks arrive the strip shows a flat placeholder band in the same colour
    let last = null;
    const column = await until('a column of the mix in its colour across the strip', async () => {
      last = await wd.run(`
        const [want] = arguments;
        const c = ${canvas};
        const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        const near = (x, y) => { const i = (y * c.width + x) * 4; return want.every((v, k) => Math.abs(data[i + k] - v) <= 5); };
        const mid = c.height >> 1;
        for (let x = Math.floor(c.width / 4); x < c.width; x += 1) {
          if (!near(x, mid)) continue;
          let rows = 0;
          for (let y = 0; y < c.height; y += 1) if (near(x, y)) rows += 1;
          return { x, rows, height: c.height };
        }
        return null;`, [drawn]);
      return last && last.rows > 0.8 * last.height ? last : null;
    }, 30000).catch(async (e) => {
      const stored = await wd.runAsync(INVOKE, ['get_waveform_peaks', { transcriptId: id }]);
      const page = await wd.run('return { loading: !!document.querySelector("[data-waveform-loading]"), canvas: !!document.querySelector("[data-waveform-canvas]"), body: document.body.innerText.slice(0, 300) };');
      throw new Error(`${e.message}; last column ${JSON.stringify(last)}; stored ${stored.ok ? stored.value?.min?.length : stored.error}; page ${JSON.stringify(page)}`);
    });
    // a flat placeholder band would cover a few pixels around the middle, the tone nearly all
    assert.ok(column.rows > 0.8 * column.height, `column ${JSON.stringify(column)}`);
  });
});

await withSession(binary, async (wd) => {
  await openEditor(wd, id);

  await check('under GDK_SCALE=2 the canvas backing is twice its CSS width and holds still while 5 s play', async () => {
    const before = await wd.run(backing());
    assert.equal(before.ratio, 2, `device pixel ratio ${before.ratio}`);
    assert.equal(before.width, Math.floor(before.cssWidth * 2), JSON.stringify(before));
    assert.equal(before.height, Math.floor(before.cssHeight * 2), JSON.stringify(before));
    assert.deepEqual([before.overlayWidth, before.overlayHeight], [before.width, before.height]);
    const audio = 'const a = document.querySelector("[data-main-audio]");';
    await wd.run('document.querySelector("[data-play-pause]").click(); return true;');
    await until('playing', () => wd.run(`${audio} return a && !a.paused;`), 20000).catch(async (e) => {
      const a = await wd.run(`${audio} return a && { src: a.src, paused: a.paused, ready: a.readyState, error: a.error && a.error.message, muted: a.muted };`);
      throw new Error(`${e.message}: ${JSON.stringify(a)}`);
    });
    const sizes = new Set();
    const started = Date.now();
    while (Date.now() - started < 5000) {
      const b = await wd.run(backing());
      sizes.add(`${b.width}x${b.height}/${b.overlayWidth}x${b.overlayHeight}`);
      await new Promise((r) => setTimeout(r, 250));
    }
    const played = await wd.run('return document.querySelector("[data-main-audio]").currentTime;');
    assert.ok(played > 4, `played to ${played} s`);
    assert.deepEqual([...sizes], [`${before.width}x${before.height}/${before.width}x${before.height}`]);
  });
}, { env: { GDK_SCALE: '2' } });
