// The recipe worker in the real application: a saved "Simple" recipe, made the default, runs
// over two dropped MP3 files in the worker against the fake speech service and stores its words;
// with "tavik:recipe-worker" = "0" the same run on the interface thread gives the same row.
// Env: TAVIK_E2E_BINARY (the executable), HOME (a private folder).
// e2e-timeout: 240
import { mkdirSync } from 'node:fs';
import assert from 'node:assert/strict';
import { INVOKE, check, dropPaths, sineMp3, startFakeReplicate, until, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const dir = `${process.env.HOME}/recordings`;
mkdirSync(dir, { recursive: true });
const mp3 = (name, hz) => sineMp3(`${dir}/${name}`, hz);
const SIMPLE = [
  { paletteKey: 'audio-to-mp3', dependsOnIndices: [] },
  { paletteKey: 'whisperx-transcription', dependsOnIndices: [0] },
  { paletteKey: 'save-transcript', dependsOnIndices: [1] },
];

const fake = await startFakeReplicate(binary);

const call = async (wd, name, args = {}) => {
  const r = await wd.runAsync(INVOKE, [name, args]);
  assert.equal(r.ok, true, `${name}: ${r.error}`);
  return r.value;
};

/** Drops two new MP3 files, takes them through "Transcribe to draft" and waits for the finished row. */
async function transcribeTwo(wd, stem) {
  const files = [mp3(`${stem}-a.mp3`, 440), mp3(`${stem}-b.mp3`, 550)];
  await dropPaths(wd, files);
  await until('the upload dialog', () => wd.run('return !!document.querySelector("[data-upload-modal]");'));
  await wd.run(`document.querySelector('[data-choice="Transcribe to draft"]').click();`);
  const row = () => wd.run(`
    const row = [...document.querySelectorAll('[data-row-id]')].find((r) => r.textContent.includes(arguments[0]));
    return row ? { id: row.getAttribute('data-row-id'), chip: row.querySelector('[data-status-chip]')?.textContent ?? '',
      title: row.querySelector('[data-status-chip]')?.title ?? '' } : null;`, [stem]);
  const done = await until(`the finished run of ${stem}`, async () => {
    await wd.run(`window.dispatchEvent(new Event('tavik:transcripts-refresh'));`);
    const r = await row();
    if (r?.chip === 'Error') throw new Error(`the run failed: ${r.title}`);
    return r?.chip === 'Ready' ? r : null;
  }, 150000, 1000);
  const stored = await call(wd, 'get_transcript', { id: done.id });
  return { status: stored.status, words: JSON.parse(stored.rawJson).map((w) => w.word), text: stored.fullText };
}

await withSession(binary, async (wd) => {
  await until('the list page', () => wd.run('return !!document.querySelector("[data-list-page]");'));
  await wd.run(`[...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent === 'List').click();`);
  // every warning of the page, from here on
  await wd.run(`window.__warnings = []; const warn = console.warn.bind(console);
    console.warn = (...parts) => { window.__warnings.push(parts.map(String).join(' ')); warn(...parts); };`);
  const saved = await call(wd, 'save_saved_recipe', { input: { name: 'Simple', rowsJson: JSON.stringify(SIMPLE) } });
  const settings = await call(wd, 'get_user_settings');
  await call(wd, 'update_user_settings', { settings: { ...settings, defaultRecipeId: `saved:${saved.id}` } });

  let inWorker;
  await check('a saved Simple recipe runs in the worker over two dropped MP3 files and stores its words', async () => {
    inWorker = await transcribeTwo(wd, 'worker');
    assert.equal(inWorker.status, 'COMPLETED');
    assert.ok(inWorker.words.length > 0, 'no words stored');
    const warnings = await wd.run('return window.__warnings;');
    assert.equal(warnings.some((w) => w.includes('[tavik:recipe] worker unavailable')), false, warnings.join('\n'));
  });

  await check('with "tavik:recipe-worker" = "0" the same run on the interface thread gives the same row', async () => {
    await wd.run(`localStorage.setItem('tavik:recipe-worker', '0');`);
    const here = await transcribeTwo(wd, 'thread');
    assert.deepEqual(here, inWorker);
  });
});
fake.stop();
