// Opening a package from the command line in the real application: tavik-invoke writes the package
// of a generated recording into this HOME's store, the application starts with the package's path
// as its argument, lands on the new transcript's route, and the store lists that transcript as
// opened from the package.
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
  await check('the page lands on the imported transcript, which the store lists as opened from the package', async () => {
    const route = await until('a transcript route other than the source\'s', async () => {
      const url = await wd.url();
      const m = /^tavik:\/\/localhost\/zevuzoreduz\/([^/?#]+)/.exec(url);
      return m && decodeURIComponent(m[1]) !== source ? decodeURIComponent(m[1]) : undefined;
    }, 60000);
    const all = await wd.runAsync(INVOKE, ['get_all_zevuzoreduz', {}]);
    assert.ok(all.ok, all.error);
    const row = all.value.find((t) => t.id === route);
    assert.ok(row, `the list holds ${route}`);
    assert.equal(row.openedFromPath, packagePath);
  });
}, { args: [packagePath] });
