// Boost and re-transcribe in the real application: a generated four-channel TRM split by the
// intake, the application's temporary folder set by the script and the speech service a loopback
// fake. Raising channel 3's volume in the mixer opens a volume prompt; its "Retranscribe" exports
// that channel through `export_channel_with_gain` from the channel's own file (its channel 0), replaces only that
// channel's words by the fake's words and leaves no `tavik_ch*_gain_*.mp3` behind.
// e2e-timeout: 300
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync } from 'node:fs';
import assert from 'node:assert/strict';
import { INVOKE, check, startFakeReplicate, typeInto, until, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const dir = `${process.env.HOME}/recordings`;
const appTemp = `${process.env.HOME}/app-temp`;
mkdirSync(dir, { recursive: true });
mkdirSync(appTemp, { recursive: true });
const tones = [220, 330, 440, 550];
const trm = `${dir}/Hearing.trm`;
const made = spawnSync('ffmpeg', ['-v', 'error', '-y',
  ...tones.flatMap((f) => ['-f', 'lavfi', '-i', `sine=frequency=${f}:sample_rate=44100:duration=20`]),
  '-filter_complex', '[0][1][2][3]amerge=inputs=4,volume=0.5,channelmap=map=0|1|2|3:channel_layout=4.0[a]', '-map', '[a]', '-c:a', 'aac', '-b:a', '192k', '-f', 'mp4', trm], { encoding: 'utf8' });
assert.equal(made.status, 0, `ffmpeg: ${made.stderr}`);

const { stop: stopFake } = await startFakeReplicate(binary);
let wd;
const invoke = async (name, args) => {
  const r = await wd.runAsync(INVOKE, [name, args]);
  if (!r.ok) throw new Error(`${name}: ${r.error}`);
  return r.value;
};
const gainFiles = () => readdirSync(appTemp).filter((f) => /^tavik_ch\d+_gain_.*\.mp3$/.test(f));
// the application's log (written with TAVIK_DEBUG): the core notes every channel export there
const appLog = `${process.env.HOME}/.local/share/Kestrin/logs/tavik.log`;
const exportsLogged = () => (existsSync(appLog) ? readFileSync(appLog, 'utf8') : '').split('\n')
  .flatMap((line) => {
    const m = /export_channel_with_gain file=(.*) channel=(\d+) gain=([\d.]+)$/.exec(line);
    return m ? [{ filePath: m[1], channelIndex: Number(m[2]), gain: Number(m[3]) }] : [];
  });
const word = (text, start, channel) => ({ start, end: start + 0.4, word: text, speaker: `SPEAKER_0${channel}`, channel, punctuation: '', isFiller: false, isCorrected: false });

try {
  await withSession(binary, async (session) => {
    wd = session;
    await until('our page', async () => (await wd.url()).startsWith('tavik://localhost/'));
    await until('the bridge', () => wd.run('return typeof window.__tavikBridge?.invoke === "function";'));

    await check('"Retranscribe" in a volume prompt exports channel 3 from its own file, replaces its words by the service\'s and leaves no gain file', async () => {
      const id = await invoke('process_audio_files', { request: { files: [trm], metadata: { knownSpeakers: [] } } });
      const paths = await until('the intake split into four channel files', async () => {
        const row = await invoke('get_transcript', { id });
        const files = JSON.parse(row.channelFiles || '{}');
        return files.channelPaths?.length === 4 ? files.channelPaths : null;
      }, 90000, 500);
      const words = [word('good', 1, 0), word('morning', 2, 1), word('objection', 5, 2), word('overruled', 8, 3)];
      await invoke('update_transcript_data', { id, fullText: words.map((w) => w.word).join(' '), rawJson: JSON.stringify(words), renderedText: null });
      await invoke('update_transcript_channel_config', { id, channelConfig: JSON.stringify(tones.map((_, index) => ({ index, label: `Channel ${index + 1}`, enabled: true, volume: 1 }))) });

      await wd.navigate(`tavik://localhost/zevuzoreduz/${encodeURIComponent(id)}`);
      await until('the bridge', () => wd.run('return typeof window.__tavikBridge?.invoke === "function";'));
      await until('the gain strip of channel 3', () => wd.run('return !!document.querySelector("[data-channel-gain-strip=\\"2\\"] input");'), 30000);
      await new Promise((r) => setTimeout(r, 1500));
      const gain = '[data-channel-gain-strip="2"] input';
      await wd.run('document.querySelector(arguments[0]).focus(); return true;', [gain]);
      await typeInto(wd, gain, '1.6');
      await wd.run(`document.querySelector(arguments[0]).dispatchEvent(new MouseEvent('mouseup', { bubbles: true, clientX: 200, clientY: 200 })); return true;`, [gain]);
      await until('a volume prompt', () => wd.run('return !!document.querySelector("[data-channel-volume-prompt]");'), 15000);
      await wd.run(`[...document.querySelectorAll('[data-channel-volume-prompt] button')].find((b) => b.textContent === 'Retranscribe').click(); return true;`);
      const stored = await until('channel 3 re-transcribed', async () => {
        const row = await invoke('get_transcript', { id });
        const list = JSON.parse(row.rawJson);
        return list.some((w) => w.channel === 2 && w.word !== 'objection') ? list : null;
      }, 90000, 500);
      // the channel's own mono file (the split's, or the playback copy the page plays it from), read as its channel 0
      const exported = exportsLogged();
      assert.equal(exported.length, 1, JSON.stringify(exported));
      assert.deepEqual({ channelIndex: exported[0].channelIndex, gain: exported[0].gain }, { channelIndex: 0, gain: 1.6 });
      assert.ok(exported[0].filePath === paths[2] || /\/ch0?3\.(flac|mp3)$/.test(exported[0].filePath), exported[0].filePath);
      assert.deepEqual(stored.filter((w) => w.channel !== 2).map((w) => w.word), ['good', 'morning', 'overruled']);
      assert.deepEqual(stored.filter((w) => w.channel === 2).map((w) => w.word.toLowerCase()), ['hello', 'world']);
      await until('the activity label cleared', () => wd.run('return !document.querySelector("[data-editor-activity]");'), 15000);
      assert.deepEqual(gainFiles(), []);
    });
  }, { env: { TMPDIR: appTemp } });
} finally {
  stopFake();
}
