// The live document in the real application: a recording imported through the bridge, a sync
// requested the way the editor requests one, and the page hears "tavik-document-synced" with the
// path of the package written beside the recording.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import assert from 'node:assert/strict';
import { INVOKE, check, until, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const dir = `${process.env.HOME}/recordings`;
mkdirSync(dir, { recursive: true });
const mp3 = `${dir}/hearing.mp3`;
const made = spawnSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=330:duration=3', mp3]);
assert.equal(made.status, 0, `ffmpeg: ${made.stderr}`);

await withSession(binary, async (wd) => {
  await until('our page', async () => (await wd.url()).startsWith('tavik://localhost/'));
  await until('the bridge', () => wd.run('return typeof window.__tavikBridge?.invoke === "function";'));
  const imported = await wd.runAsync(INVOKE, ['process_audio_files', { request: { files: [mp3], metadata: { knownSpeakers: [] } } }]);
  assert.ok(imported.ok, `import: ${imported.error}`);
  const id = imported.value;

  await check('a scheduled sync reaches the page as "tavik-document-synced" with the document path', async () => {
    const got = await wd.runAsync(`
      const [id, done] = arguments;
      const stop = window.__tavikBridge.listen('tavik-document-synced', (e) => {
        if (e.transcriptId === id) { stop(); done(e); }
      });
      window.__tavikBridge.listen('tavik-document-sync-error', (e) => { if (e.transcriptId === id) done(e); });
      window.__tavikBridge.invoke('schedule_tavik_document_sync', { transcriptId: id }).catch((error) => done({ error }));`,
    [id]);
    assert.deepEqual(got, { path: `${dir}/hearing.tavik`, transcriptId: id });
    assert.ok(existsSync(`${dir}/hearing.tavik`));
  });
});
