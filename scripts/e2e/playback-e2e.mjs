// Editor playback in the real application: a ten-minute recording with long silences, imported
// through the bridge, plays in the editor's main element; a script-set position plays on (the
// sync context follows it, never pulls it back); with the skip-silences preference stored on, a
// short silence plays at 7.5x and a long one is jumped over once; the element is cross-origin
// "anonymous", so the audio graph hears it.
// e2e-timeout: 180
import { mkdirSync } from 'node:fs';
import assert from 'node:assert/strict';
import { bridgeInvoke, check, makeToneMp3, until, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const dir = `${process.env.HOME}/recordings`;
mkdirSync(dir, { recursive: true });
const mp3 = `${dir}/long hearing.mp3`;
// a tone with silences at 5–20 s and 100–200 s
makeToneMp3(mp3, 600, 'if(between(t,5,20)+between(t,100,200),0,0.5)');

let wd;
let invoke;
const audio = 'document.querySelector("[data-main-audio]")';
const state = () => wd.run(`const a = ${audio}; return a && { t: a.currentTime, paused: a.paused, rate: a.playbackRate, duration: a.duration, cross: a.crossOrigin };`);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function openEditor(id, skipSilences) {
  await wd.run(`localStorage.setItem("tavik-proofreader-skip-silences", "${skipSilences ? '1' : '0'}"); return true;`);
  await wd.navigate(`tavik://localhost/zevuzoreduz/${encodeURIComponent(id)}`);
  await until('the bridge', () => wd.run('return typeof window.__tavikBridge?.invoke === "function";'));
  await until('the main element with its recording', async () => (await state())?.duration > 590, 60000);
  await wd.run('document.querySelector("[data-play-pause]").click(); return true;');
  await until('playing', async () => (await state())?.paused === false, 20000);
}

await withSession(binary, async (session) => {
  wd = session;
  invoke = bridgeInvoke(wd);
  await until('our page', async () => (await wd.url()).startsWith('tavik://localhost/'));
  await until('the bridge', () => wd.run('return typeof window.__tavikBridge?.invoke === "function";'));
  const id = await invoke('process_audio_files', { request: { files: [mp3], metadata: { knownSpeakers: [] } } });
  // The import's own speech scan writes its analysis in the background; wait for it, so the
  // silences set here are the ones the editor reads.
  await until('the background speech scan', async () => (await invoke('get_transcript', { id }))?.activityAnalysis != null, 60000);
  await invoke('update_transcript_activity_analysis', {
    id,
    activityAnalysis: JSON.stringify({ silencePeriods: [{ start: 5, end: 20 }, { start: 100, end: 200 }], speechSegments: [], activityIntervals: [] }),
  });

  await check('the play button starts the main element; a position set by script plays on from there', async () => {
    await openEditor(id, false);
    const s = await state();
    assert.equal(s.cross, 'anonymous');
    // once the page plays the package's audio, which it binds after the import: the source it
    // swaps in while the element plays is not what this check is about
    await until('the package\'s audio playing', () => wd.run(`const a = ${audio}; return decodeURIComponent(a.src).includes("_tavik_assets/") && a.readyState >= 3 && !a.paused;`), 60000);
    await wd.run(`${audio}.currentTime = 400; return true;`);
    let after;
    await until('the element playing past the set position, or back before it', async () => {
      after = await state();
      return after.t > 400.5 || after.t < 399;
    }, 20000).catch(() => {});
    assert.ok(after.t > 400.5 && after.t < 410 && !after.paused, `after the set: ${JSON.stringify(after)}`);
  });

  await check('an analyser on the element reads a level above 0', async () => {
    const level = await wd.runAsync(`
      const done = arguments[arguments.length - 1];
      const a = ${audio};
      a.currentTime = 30;
      const ctx = new AudioContext();
      const source = ctx.createMediaElementSource(a);
      const analyser = ctx.createAnalyser();
      source.connect(analyser);
      analyser.connect(ctx.destination);
      const data = new Float32Array(analyser.fftSize);
      let peak = 0;
      const started = Date.now();
      (function poll() {
        analyser.getFloatTimeDomainData(data);
        for (const v of data) peak = Math.max(peak, Math.abs(v));
        if (peak > 0 || Date.now() - started > 4000) done(peak);
        else setTimeout(poll, 50);
      })();`);
    assert.ok(level > 0, `level ${level}`);
  });

  await check('skip silences: 7.5x inside the short silence, one jump from 100 s to about 200 s', async () => {
    await openEditor(id, true);
    await wd.run(`${audio}.currentTime = 6; return true;`);
    await until('the fast rate', async () => (await state()).rate === 7.5, 10000);
    await wd.run(`${audio}.currentTime = 95; return true;`);
    const jumped = await until('the jump', async () => {
      const s = await state();
      return s.t >= 199 ? s : undefined;
    }, 20000);
    assert.ok(jumped.t < 215, `jumped to ${jumped.t}`);
    await sleep(1000);
    const s = await state();
    assert.ok(s.t >= 200 && !s.paused && Math.abs(s.rate - 1) < 0.001, `after the jump: ${JSON.stringify(s)}`);
  });
});
