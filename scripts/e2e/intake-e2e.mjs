// An import in the real application: a generated recording goes in through the page's bridge,
// comes back in the transcript list, and its background probe fills the row.
// Env: TAVIK_E2E_BINARY (the executable), HOME (a private folder).
import { spawnSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import assert from 'node:assert/strict';
import { INVOKE, check, until, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;

// A quote and a non-ASCII letter in the name, so the path travels through the bridge unchanged.
const dir = `${process.env.HOME}/recordings`;
mkdirSync(dir, { recursive: true });
const wav = `${dir}/court's hearing é.wav`;
const made = spawnSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=300:duration=3',
  '-ac', '1', '-ar', '16000', wav]);
assert.equal(made.status, 0, String(made.stderr));

let wd;
const invoke = async (name, args) => {
  const r = await wd.runAsync(INVOKE, [name, args]);
  if (!r.ok) throw new Error(`${name}: ${r.error}`);
  return r.value;
};

await withSession(binary, async (session) => {
  wd = session;
  await until('our page', async () => (await wd.url()).startsWith('tavik://localhost/'));
  await until('the bridge', () => wd.run('return typeof window.__tavikBridge?.invoke === "function";'));

  let id;
  await check('an imported recording is listed as an audio-only transcript', async () => {
    id = await invoke('process_audio_files', { request: { files: [wav], metadata: { knownSpeakers: [] } } });
    assert.match(id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    const list = await invoke('get_all_zevuzoreduz_summary_light', {});
    const row = list.find((r) => r.id === id);
    assert.ok(row, `not in the list: ${JSON.stringify(list)}`);
    assert.equal(row.status, 'AUDIO_ONLY');
    assert.equal(row.filename, "court's hearing é.wav");
    assert.equal(row.fileUrl, wav);
    assert.equal(row.sourceFilePath, wav);
  });

  await check('the background probe of the import fills the row', async () => {
    assert.ok(id, 'no import');
    const probe = await until('the probe job to end', async () => {
      const jobs = await invoke('jobs_status', { transcriptId: id });
      const job = jobs.find((j) => j.kind === 'ffprobe');
      return job && ['done', 'failed'].includes(job.status) ? job : undefined;
    });
    assert.equal(probe.status, 'done', JSON.stringify(probe.payload));
    const transcript = await invoke('get_transcript', { id });
    const analysis = JSON.parse(transcript.audioAnalysis);
    assert.equal(Math.round(Number(analysis.format.duration)), 3);
  });

  await check('a request without its known speakers is refused and creates nothing', async () => {
    const before = (await invoke('get_all_zevuzoreduz_summary_light', {})).length;
    const r = await wd.runAsync(INVOKE, ['process_audio_files', { request: { files: [wav], metadata: {} } }]);
    assert.equal(r.ok, false);
    assert.equal(r.type, 'string');
    assert.match(r.error, /knownSpeakers/);
    assert.equal((await invoke('get_all_zevuzoreduz_summary_light', {})).length, before);
  });
});
