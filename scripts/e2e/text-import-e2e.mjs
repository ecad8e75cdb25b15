// Importing a recording with its transcript text in the real application: a spoken recording and
// its typed text, dropped on the window, become a completed transcript whose opening words carry
// the forced aligner's times. The aligner is a small stand-in script named in the environment.
// e2e-timeout: 240
import { spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import assert from 'node:assert/strict';
import { INVOKE, check, dropPaths, until, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const dir = `${process.env.HOME}/recordings`;
mkdirSync(dir, { recursive: true });
const spoken = 'Good morning everyone please be seated and we will begin with the first matter today';
const wav = `${dir}/hearing.wav`;
const mp3 = `${dir}/hearing.mp3`;
const text = `${dir}/hearing.txt`;
const run = (program, args) => {
  const done = spawnSync(program, args);
  assert.equal(done.status, 0, `${program}: ${done.stderr}`);
};
run('espeak-ng', ['-w', wav, spoken]);
// a second of silence before the speech, so the start window opens after it
run('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'anullsrc=r=22050:cl=mono', '-i', wav, '-filter_complex',
  '[0]atrim=duration=1[s];[s][1]concat=n=2:v=0:a=1', '-ac', '1', '-b:a', '64k', mp3]);
writeFileSync(text, `THE COURT: ${spoken}.\n`);

// one span of 0.25 s per word sent, like the aligner fixtures of the audio tests
const aligner = `${process.env.HOME}/forced_align.py`;
writeFileSync(aligner, `import json, os, sys
args = sys.argv[1:]
if args == ["--probe"]:
    sys.exit(0)
wav = args[args.index("--wav") + 1]
words = json.loads(args[args.index("--words-json") + 1])
if not os.path.isfile(wav):
    sys.exit("no wav at " + wav)
print(json.dumps([{"start": i * 0.25, "end": i * 0.25 + 0.25, "word": w["word"]} for i, w in enumerate(words)]))
`);

await withSession(binary, async (wd) => {
  await until('the list page', () => wd.run('return !!document.querySelector("[data-list-page]");'));

  await check('a dropped recording with its text becomes a completed transcript timed by the aligner', async () => {
    await dropPaths(wd, [mp3, text]);
    const id = await until('the editor route', () => wd.run(`
      const m = location.pathname.match(/^\\/zevuzoreduz\\/([^/]+)$/);
      return m ? decodeURIComponent(m[1]) : null;`), 120000);
    const r = await wd.runAsync(INVOKE, ['get_transcript', { id }]);
    assert.equal(r.ok, true, r.error);
    const row = r.value;
    assert.equal(row.status, 'COMPLETED');
    const notes = JSON.parse(row.notesJson);
    assert.equal(notes.textImport.anchorMethod, 'local', JSON.stringify(notes.textImport));
    assert.deepEqual(notes.textImport.speakers, ['THE COURT']);

    // the start window opens at the first speech start of the stored audio (clamped to 5 s before its end)
    const scan = await wd.runAsync(INVOKE, ['scan_speech_activity', { filePath: row.fileUrl, channelIndex: null }]);
    assert.equal(scan.ok, true, scan.error);
    const probe = await wd.runAsync(INVOKE, ['ffprobe_audio', { filePath: row.fileUrl }]);
    assert.equal(probe.ok, true, probe.error);
    const duration = Number(row.duration) > 0 ? Number(row.duration) : Number(probe.value.format?.duration ?? probe.value.duration);
    const windowStart = Math.min(scan.value.first_speech_start, Math.max(0, duration - 5));
    assert.ok(windowStart > 0.3, `speech starts after the silence: ${JSON.stringify(scan.value)}, duration ${duration}`);
    const words = JSON.parse(row.rawJson);
    assert.deepEqual(words.map((w) => w.word).join(' '), `${spoken}.`);
    // The speech-guided retime aligns again over the speech it finds, so the words may start later
    // than the start window; the stand-in aligner still spaces them 0.25 s apart (smoothing may
    // nudge a boundary by a few milliseconds).
    const first = words[0].start;
    assert.ok(first >= windowStart - 0.05 && first < duration, `word 0 starts at ${first}, window at ${windowStart}`);
    words.slice(0, 10).forEach((w, i) => {
      assert.ok(Math.abs(w.start - (first + i * 0.25)) < 0.05, `word ${i} starts at ${w.start}, word 0 at ${first}`);
      assert.equal(w.tokenOrigin, 'aligned');
    });
  });
}, { env: { TAVIK_FORCED_ALIGN_SCRIPT: aligner } });
