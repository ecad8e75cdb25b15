// The editor page in the real application: a generated MP3 imported through the bridge opens on
// its route; the main element knows the recording's duration and, set to half of it by the
// script, plays on from there; the mix peaks reach the page and are drawn on the waveform, loud
// where the recording is loud and flat where it is silent.
// e2e-timeout: 150
import { mkdirSync } from 'node:fs';
import assert from 'node:assert/strict';
import { bridgeInvoke, check, makeToneMp3, until, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const dir = `${process.env.HOME}/recordings`;
mkdirSync(dir, { recursive: true });
const mp3 = `${dir}/editor page.mp3`;
// 40 s: silent for the first 20 s, a tone after
makeToneMp3(mp3, 40, 'if(lt(t,20),0,0.6)');

let wd;
let invoke;
const audio = 'document.querySelector("[data-main-audio]")';
const state = () => wd.run(`const a = ${audio}; return a && { t: a.currentTime, paused: a.paused, duration: a.duration };`);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Coloured pixels per column of the transport's waveform canvas, in the mix colour.
const COLUMN_FILL = `
  const c = document.querySelector('[data-transport-waveform] canvas[role="slider"]');
  if (!c || c.width < 8) return null;
  const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  const columns = new Array(c.width).fill(0);
  for (let y = 0; y < c.height; y++) for (let x = 0; x < c.width; x++) {
    const i = (y * c.width + x) * 4;
    if (data[i + 2] > 150 && data[i + 1] > 110 && data[i] < 120) columns[x] += 1;
  }
  return columns;`;

await withSession(binary, async (session) => {
  wd = session;
  invoke = bridgeInvoke(wd);
  await until('our page', async () => (await wd.url()).startsWith('tavik://localhost/'));
  await until('the bridge', () => wd.run('return typeof window.__tavikBridge?.invoke === "function";'));
  const id = await invoke('process_audio_files', { request: { files: [mp3], metadata: { knownSpeakers: [] } } });

  await wd.navigate(`tavik://localhost/zevuzoreduz/${encodeURIComponent(id)}`);
  await until('the bridge again', () => wd.run('return typeof window.__tavikBridge?.invoke === "function";'));
  await until('the editor page', () => wd.run(`return !!document.querySelector('[data-editor-page="${id}"]');`), 30000);

  await check('the main element knows the duration and plays on from half of it', async () => {
    const loaded = await until('the recording in the main element', async () => {
      const s = await state();
      return s && s.duration > 39 ? s : undefined;
    }, 60000);
    assert.ok(loaded.duration < 41, `duration ${loaded.duration}`);
    await wd.run('document.querySelector("[data-play-pause]").click(); return true;');
    await until('playing', async () => (await state())?.paused === false, 20000);
    await wd.run(`${audio}.currentTime = ${audio}.duration / 2; return true;`);
    await sleep(1500);
    const after = await state();
    assert.ok(after.t > 20.5 && after.t < 26 && !after.paused, `after the set: ${JSON.stringify(after)}`);
    await wd.run('document.querySelector("[data-play-pause]").click(); return true;');
  });

  await check('the mix peaks are drawn: flat over the silent half, tall over the tone', async () => {
    await until('peaks on the page', () => wd.run(`return Number(document.querySelector('[data-editor-page]')?.dataset.mixPeakBins) > 1;`), 60000);
    const columns = await until('a drawn waveform', async () => {
      const fill = await wd.run(COLUMN_FILL);
      return fill && fill.some((n) => n > 4) ? fill : undefined;
    }, 20000);
    const mean = (list) => list.reduce((a, b) => a + b, 0) / Math.max(1, list.length);
    const w = columns.length;
    const silent = mean(columns.slice(Math.floor(w * 0.05), Math.floor(w * 0.4)));
    const loud = mean(columns.slice(Math.floor(w * 0.6), Math.floor(w * 0.95)));
    assert.ok(loud > 4 && loud > silent * 4, `silent half ${silent.toFixed(1)} px, tone half ${loud.toFixed(1)} px per column`);
  });
});
