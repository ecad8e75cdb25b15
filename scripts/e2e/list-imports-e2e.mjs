// The list and the import flows in the real application: a recording imported through the bridge appears in the list
// with its stage, and two dropped MP3 files open the upload dialog, whose "Transcribe to draft"
// creates the transcript that the list then shows.
// Env: TAVIK_E2E_BINARY (the executable), HOME (a private folder).
import { spawnSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import assert from 'node:assert/strict';
import { INVOKE, check, dropPaths, until, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const dir = `${process.env.HOME}/recordings`;
mkdirSync(dir, { recursive: true });
const mp3 = (name, hz) => {
  const path = `${dir}/${name}`;
  const made = spawnSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', `sine=frequency=${hz}:duration=3`,
    '-ac', '1', '-ar', '44100', '-b:a', '64k', path]);
  assert.equal(made.status, 0, String(made.stderr));
  return path;
};
const bridged = mp3('bridged.mp3', 330);
const dropped = [mp3('hearing-a.mp3', 440), mp3('hearing-b.mp3', 550)];

const rowOf = (wd, filename) => wd.run(`
  const row = [...document.querySelectorAll('[data-row-id]')].find((r) => r.textContent.includes(arguments[0]));
  return row ? row.querySelector('[data-status-chip]')?.textContent ?? '' : null;`, [filename]);

await withSession(binary, async (wd) => {
  await until('the list page', () => wd.run('return !!document.querySelector("[data-list-page]");'));
  await wd.run(`[...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent === 'List').click();`);

  await check('a recording imported through the bridge appears in the list with its stage', async () => {
    const request = { files: [bridged], metadata: { knownSpeakers: [] }, copySourceAudioToLibrary: true, skipTrmBackgroundSplit: true };
    const r = await wd.runAsync(INVOKE, ['process_audio_files', { request }]);
    assert.equal(r.ok, true, r.error);
    await wd.run(`window.dispatchEvent(new Event('tavik:transcripts-refresh'));`);
    // an import without transcription is ready to listen to: its chip says so
    const chip = await until('the imported row', () => rowOf(wd, 'bridged'));
    assert.equal(chip, 'Audio only');
  });

  await check('two dropped MP3 files open the upload dialog; Transcribe to draft creates the transcript', async () => {
    await dropPaths(wd, dropped);
    await until('the upload dialog', () => wd.run('return !!document.querySelector("[data-upload-modal]");'));
    await wd.run(`document.querySelector('[data-choice="Transcribe to draft"]').click();`);
    await until('the new row', () => rowOf(wd, 'hearing-a'), 30000);
    // no recipe runner yet: the transcript exists and says that its transcription failed to start
    await until('the refused start on the row', async () => (await rowOf(wd, 'hearing-a')) === 'Error', 15000);
    const title = await wd.run(`return [...document.querySelectorAll('[data-row-id]')]
      .find((r) => r.textContent.includes('hearing-a')).querySelector('[data-status-chip]').title;`);
    assert.equal(title, 'Transcription is not available yet: the recipe runner is not built.');
  });
});
