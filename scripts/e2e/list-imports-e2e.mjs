// The list and the import flows in the real application: a recording imported through the bridge appears in the list
// with its stage, and two dropped MP3 files open the upload dialog, whose "Transcribe to draft"
// creates one transcript of both, named so on its row, and runs the recipe against the fake speech
// service to a ready row.
// Env: TAVIK_E2E_BINARY (the executable), HOME (a private folder).
// e2e-timeout: 240
import { mkdirSync } from 'node:fs';
import assert from 'node:assert/strict';
import { INVOKE, check, dropPaths, sineMp3, startFakeReplicate, until, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const dir = `${process.env.HOME}/recordings`;
mkdirSync(dir, { recursive: true });
const mp3 = (name, hz) => sineMp3(`${dir}/${name}`, hz);
const bridged = mp3('bridged.mp3', 330);
const dropped = [mp3('hearing-a.mp3', 440), mp3('hearing-b.mp3', 550)];

const fake = await startFakeReplicate(binary);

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
    // the recipe runs to the end: the row is ready and holds the fake service's words
    await until('the finished run', async () => {
      const chip = await rowOf(wd, 'hearing-a');
      if (chip === 'Error') {
        const title = await wd.run(`return [...document.querySelectorAll('[data-row-id]')]
          .find((r) => r.textContent.includes('hearing-a')).querySelector('[data-status-chip]').title;`);
        throw new Error(`the run failed: ${title}`);
      }
      await wd.run(`window.dispatchEvent(new Event('tavik:transcripts-refresh'));`);
      return chip === 'Ready';
    }, 150000);
    const id = await wd.run(`return [...document.querySelectorAll('[data-row-id]')]
      .find((r) => r.textContent.includes('hearing-a')).getAttribute('data-row-id');`);
    // the two recordings joined as one hearing: its row says so, naming both
    const recordings = await until('the row naming its recordings', () => wd.run(
      'return document.querySelector(`[data-row-id="${arguments[0]}"] [data-row-recordings]`)?.textContent ?? null;', [id]), 30000);
    assert.equal(recordings, '2 recordings: hearing-a.mp3, hearing-b.mp3');
    const row = await wd.runAsync(INVOKE, ['get_transcript', { id }]);
    assert.equal(row.ok, true, row.error);
    assert.equal(row.value.status, 'COMPLETED');
    // the fake recognises "Hello world"
    const words = JSON.parse(row.value.rawJson).map((w) => w.word.toLowerCase().replace(/[^a-z]/g, ''));
    assert.deepEqual(words, ['hello', 'world']);
  });
});
fake.stop();
