// Opening a package from the command line in the real application: tavik-invoke writes the package
// of a generated recording into this HOME's store, the application starts with the package's path
// as its argument and lands on the route of the transcript already bound to that package; the store
// still holds that one transcript, so two rows never write one package in turn.
import { spawnSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import assert from 'node:assert/strict';
import { INVOKE, check, until, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const tool = join(dirname(binary), 'tavik-invoke');
const dir = `${process.env.HOME}/recordings`;
mkdirSync(dir, { recursive: true });
const mp3 = `${dir}/hearing.mp3`;
const made = spawnSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=330:duration=3', mp3]);
assert.equal(made.status, 0, `ffmpeg: ${made.stderr}`);
const invoke = (name, args) => {
  const r = spawnSync(tool, [name, JSON.stringify(args)], { encoding: 'utf8' });
  assert.equal(r.status, 0, `${name}: ${r.stdout}${r.stderr}`);
  return JSON.parse(r.stdout);
};
const source = invoke('process_audio_files', { request: { files: [mp3], metadata: { knownSpeakers: [] } } });
const packagePath = invoke('sync_tavik_document', { transcriptId: source });

await withSession(binary, async (wd) => {
  await check('the page lands on the transcript bound to the package, and no copy is made', async () => {
    await until('the source transcript\'s route', async () => {
      const m = /^tavik:\/\/localhost\/zevuzoreduz\/([^/?#]+)/.exec(await wd.url());
      return m && decodeURIComponent(m[1]) === source;
    }, 60000);
    const all = await wd.runAsync(INVOKE, ['get_all_zevuzoreduz', {}]);
    assert.ok(all.ok, all.error);
    assert.deepEqual(all.value.map((t) => [t.id, t.tavikDocumentPath]), [[source, packagePath]]);
  });
}, { args: [packagePath] });
