// Multichannel playback in the real application. Four generated mono channel files stored on a
// row play as four channel elements that follow the main element's rate (1.5) and stay within
// 0.15 s of it; a generated four-channel TRM, imported without its split and with its mix peaks
// stored first, is split in the audio graph: switching channel 2 off drops its level to 0 while
// the others play on, and the page never fetches the whole file.
// e2e-timeout: 240
import { spawnSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import assert from 'node:assert/strict';
import { INVOKE, check, until, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const dir = `${process.env.HOME}/recordings`;
mkdirSync(dir, { recursive: true });
const ffmpeg = (...args) => {
  const r = spawnSync('ffmpeg', ['-v', 'error', '-y', ...args], { encoding: 'utf8' });
  assert.equal(r.status, 0, `ffmpeg: ${r.stderr}`);
};
const tones = [220, 330, 440, 550];
const channelPaths = tones.map((f, i) => `${dir}/channel ${i + 1}.mp3`);
tones.forEach((f, i) => ffmpeg('-f', 'lavfi', '-i', `sine=frequency=${f}:sample_rate=22050:duration=90`, '-af', 'volume=0.5', '-ac', '1', '-b:a', '32k', channelPaths[i]));
const mix = `${dir}/mix.mp3`;
ffmpeg('-f', 'lavfi', '-i', 'sine=frequency=300:sample_rate=22050:duration=90', '-ac', '1', '-b:a', '32k', mix);
// one tone per channel in a 4.0 AAC file in an MP4 container, named as a court recorder's file
const trm = `${dir}/Hearing.trm`;
ffmpeg(...tones.flatMap((f) => ['-f', 'lavfi', '-i', `sine=frequency=${f}:sample_rate=44100:duration=40`]),
  '-filter_complex', '[0][1][2][3]amerge=inputs=4,volume=0.5,channelmap=map=0|1|2|3:channel_layout=4.0[a]', '-map', '[a]', '-c:a', 'aac', '-b:a', '192k', '-f', 'mp4', trm);

let wd;
const invoke = async (name, args) => {
  const r = await wd.runAsync(INVOKE, [name, args]);
  if (!r.ok) throw new Error(`${name}: ${r.error}`);
  return r.value;
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const importFile = (file, extra = {}) => invoke('process_audio_files', { request: { files: [file], metadata: { knownSpeakers: [] }, ...extra } });

async function openEditor(id) {
  await wd.navigate(`tavik://localhost/zevuzoreduz/${encodeURIComponent(id)}`);
  await until('the bridge', () => wd.run('return typeof window.__tavikBridge?.invoke === "function";'));
  await until('the channel mixer', () => wd.run('return !!document.querySelector("[data-proofreader-channel-mixer=true]");'), 30000);
  await until('the recording in the main element', () => wd.run('const a = document.querySelector("[data-main-audio]"); return a && a.duration > 0;'), 30000);
}

await withSession(binary, async (session) => {
  wd = session;
  await until('our page', async () => (await wd.url()).startsWith('tavik://localhost/'));
  await until('the bridge', () => wd.run('return typeof window.__tavikBridge?.invoke === "function";'));

  await check('separate channel files at speed 1.5: every enabled channel element plays at 1.5 within 0.15 s of the main element after 30 s', async () => {
    const id = await importFile(mix);
    await invoke('persist_trm_playback_for_transcript', { transcriptId: id, allMixPath: mix, channelPaths, duration: 90 });
    // a saved list starts every channel enabled
    await invoke('update_transcript_channel_config', { id, channelConfig: JSON.stringify([{ index: 0, label: 'Judge', enabled: true, volume: 1 }]) });
    await openEditor(id);
    await wd.run('document.querySelector("[data-play-pause]").click(); return true;');
    await until('four channel elements playing', () => wd.run(`
      const els = [...document.querySelectorAll("[data-multichannel-engine] audio")];
      return els.length === 4 && els.every((a) => !a.paused);`), 30000);
    // the page loads the package's audio into the main element once it is written, and a new source
    // starts at the element's default rate: the rate is set as both
    // the main element's own account of the 30 s, shown when a check fails: a new source, a seek
    // or a stall explains a position that did not advance
    const started = await wd.run(`
      const m = document.querySelector("[data-main-audio]");
      m.defaultPlaybackRate = 1.5; m.playbackRate = 1.5;
      window.__mainEvents = [];
      for (const type of ["emptied", "loadstart", "loadedmetadata", "seeking", "seeked", "waiting", "stalled", "pause", "play", "ratechange", "ended"])
        m.addEventListener(type, () => window.__mainEvents.push({ type, t: +m.currentTime.toFixed(2), at: Math.round(performance.now()) }));
      return { t: m.currentTime, at: performance.now() };`);
    await sleep(30000);
    const readState = () => wd.run(`
      const main = document.querySelector("[data-main-audio]");
      return { main: { t: main.currentTime, rate: main.playbackRate, paused: main.paused, muted: main.muted, volume: main.volume,
          transportOnly: document.querySelector("[data-transport-bar]").dataset.transportOnly, at: performance.now(), events: window.__mainEvents },
        channels: [...document.querySelectorAll("[data-multichannel-engine] audio")].map((a) => ({ i: a.dataset.channelIndex, t: a.currentTime, rate: a.playbackRate, paused: a.paused, muted: a.muted })) };`);
    const state = await readState();
    // the main element only carries the timeline: silent at volume 0, and its position moved at 1.5
    // times the clock (a new source of the package's audio keeps its place)
    const advanced = (state.main.t - started.t) / ((state.main.at - started.at) / 1000);
    assert.ok(!state.main.paused && state.main.volume === 0 && advanced > 1.35, `advanced ${advanced.toFixed(2)}x from ${JSON.stringify(started)}: ${JSON.stringify(state.main)}`);
    // each channel plays at the rate, and the correction made at each of the main element's time
    // reports holds it within 0.15 s: read when no correction is just due
    let last = state;
    await until('every channel within 0.15 s of the main element', async () => {
      last = await readState();
      return last.channels.every((c) => Math.abs(c.t - last.main.t) <= 0.15);
    }, 5000).catch(() => {});
    for (const c of last.channels) {
      assert.ok(!c.paused && !c.muted && c.rate === 1.5 && Math.abs(c.t - last.main.t) <= 0.15, `channel ${JSON.stringify(c)} main ${JSON.stringify(last.main)}`);
    }
  });

  await check('one TRM split in the audio graph: channel 2 off drops its level to 0, the others stay above 0.05; no fetch of the whole file', async () => {
    const id = await importFile(trm, { skipTrmBackgroundSplit: true });
    const row = await invoke('get_transcript', { id });
    assert.ok(!JSON.parse(row.channelFiles || '{}').channelPaths?.length, `channel files ${row.channelFiles}`);
    // stored mix peaks, so the page needs no repair of the TRM's playback
    await invoke('save_waveform_peaks', { transcriptId: id, bins: 4, duration: 40, peaksMin: JSON.stringify([-0.5, -0.5, -0.5, -0.5]), peaksMax: JSON.stringify([0.5, 0.5, 0.5, 0.5]) });
    await openEditor(id);
    await wd.run('document.querySelector("[data-play-pause]").click(); return true;');
    const meters = `return [...document.querySelectorAll("[data-channel-meter]")].map((m) => parseFloat(m.style.width) / 100);`;
    await until('four live meters', async () => {
      const m = await wd.run(meters);
      return m.length === 4 && m.every((v) => v > 0.05);
    }, 30000);
    await wd.run('document.querySelector("[data-proofreader-channel-mixer] button[title^=\\"Mute Channel 3\\"]").click(); return true;');
    const off = await until('channel 3 (index 2) silent', async () => {
      const m = await wd.run(meters);
      return m[2] === 0 ? m : null;
    }, 15000);
    await sleep(1000);
    const after = await wd.run(meters);
    assert.equal(after[2], 0, JSON.stringify(after));
    assert.ok([0, 1, 3].every((i) => after[i] > 0.05), `levels ${JSON.stringify(after)} (first silent ${JSON.stringify(off)})`);
    const fetched = await wd.run('return performance.getEntriesByType("resource").filter((e) => ["fetch", "xmlhttprequest"].includes(e.initiatorType)).map((e) => e.name);');
    assert.ok(!fetched.some((name) => /Hearing\.trm/i.test(decodeURIComponent(name))), `fetched ${JSON.stringify(fetched)}`);
  });
});
