// Undo never takes back work it did not record, in the real application with keys through the X
// server: letters typed and the editor left with Ctrl+W at once are a step of the history on the
// next visit, so one Ctrl+Z takes back those letters only and Ctrl+Shift+Z brings them again; the
// opening anchors' names, refined times and verified marks stay when a letter typed after them is
// undone (the fixture aligner of the opening-anchors script times them).
// Env: TAVIK_E2E_BINARY.
// e2e-timeout: 240
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import { INVOKE, blockText, check, continueOpeningAnchors, editingBlock, focusWindowNamed, importWithWords, makeToneMp3, openEditorPage, press, typeAtBlockEnd, until, untilOurPage, untilRecording, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const dir = `${process.env.HOME}/recordings`;
mkdirSync(dir, { recursive: true });
const mp3 = `${dir}/history hearing.mp3`;
makeToneMp3(mp3, 20, '0.5');
const aligner = fileURLToPath(new URL('../../tests/fakes/spread_aligner.sh', import.meta.url));

const word = (w, start, speaker, extra = {}) => ({ word: w, start, end: start + 0.8, speaker, punctuation: '', isFiller: false, isCorrected: false, ...extra });
const TWO_BLOCKS = [word('alpha', 1, 'Counsel'), word('beta', 2, 'Counsel'), word('gamma', 6, 'Witness'), word('delta', 7, 'Witness')];

let wd;
let invoke;
const storedWords = async (id) => JSON.parse((await invoke('get_transcript', { id })).rawJson);
const storedTexts = async (id) => (await storedWords(id)).map((w) => w.word).join(' ');

async function openEditor(id, options) {
  await openEditorPage(wd, id, options);
  await until('the rows with live editors', () => wd.run('return document.querySelectorAll("[data-proofreader-block-index] .lex-segment-ce").length > 0;'), 30000);
  await untilRecording(wd, 19);
  focusWindowNamed((await wd.runAsync(INVOKE, ['plugin:window|title', {}])).value);
}

/** Leaves edit mode with Escape and waits until the page is out of it. */
async function leaveEditMode() {
  press('Escape');
  await until('edit mode left', async () => (await editingBlock(wd)) === null, 5000, 20);
}

const blockTexts = async () => [await blockText(wd, 0), await blockText(wd, 1)];

await withSession(binary, async (session) => {
  wd = session;
  invoke = await untilOurPage(wd);

  await check('Ctrl+W right after typing: on the next visit one Ctrl+Z takes back those letters only, Ctrl+Shift+Z brings them again', async () => {
    const id = await importWithWords(invoke, mp3, TWO_BLOCKS);
    await openEditor(id);
    await typeAtBlockEnd(wd, 0, 'AAA');
    await leaveEditMode();
    await until('"AAA" stored', async () => (await storedTexts(id)).includes('betaAAA'), 10000);
    await typeAtBlockEnd(wd, 1, 'BBB');
    press('ctrl+w');
    await until('the list', async () => !(await wd.url()).includes('/zevuzoreduz/'), 5000, 20);
    await until('"BBB" stored', async () => (await storedTexts(id)).includes('deltaBBB'), 10000);
    await openEditor(id);
    assert.deepEqual(await blockTexts(), ['alpha betaAAA', 'gamma deltaBBB']);
    press('ctrl+z');
    await until('"BBB" undone', async () => (await blockText(wd, 1)) === 'gamma delta', 5000, 20);
    assert.equal(await blockText(wd, 0), 'alpha betaAAA', 'one undo keeps the earlier step');
    press('ctrl+shift+z');
    await until('"BBB" redone', async () => (await blockText(wd, 1)) === 'gamma deltaBBB', 5000, 20);
    assert.equal(await blockText(wd, 0), 'alpha betaAAA');
    await until('the redo stored', async () => (await storedTexts(id)) === 'alpha betaAAA gamma deltaBBB', 10000);
  });

  await check('a letter typed after the opening anchors\' Continue is undone alone: the names, times and verified marks stay', async () => {
    const words = [word('All', 2, 'Clerk', { tokenOrigin: 'imported' }), word('rise.', 2.5, 'Clerk', { tokenOrigin: 'imported' }), word('Please', 4, 'Clerk', { tokenOrigin: 'imported' })].map((w) => ({ ...w, end: w.start + 0.4 }));
    const id = await importWithWords(invoke, mp3, words);
    await continueOpeningAnchors(wd, invoke, id, 'Magistrate');
    const anchored = await until('the anchored words stored', async () => {
      const stored = await storedWords(id);
      return stored.every((w) => w.speaker === 'Magistrate' && w.verified) ? stored : null;
    }, 15000);
    await until('the rows with live editors', () => wd.run('return document.querySelectorAll("[data-proofreader-block-index] .lex-segment-ce").length > 0;'), 30000);
    focusWindowNamed((await wd.runAsync(INVOKE, ['plugin:window|title', {}])).value);
    await typeAtBlockEnd(wd, 0, 'x');
    await leaveEditMode();
    await until('the letter stored', async () => (await storedTexts(id)).endsWith('Pleasex'), 10000);
    press('ctrl+z');
    await until('the letter undone and stored', async () => (await storedTexts(id)) === 'All rise. Please', 10000);
    const after = await storedWords(id);
    const marks = (list) => list.map((w) => [w.word, w.speaker, w.verified, w.confirmedAs, w.start]);
    assert.deepEqual(marks(after), marks(anchored), JSON.stringify(after));
  });
}, { env: { TAVIK_FORCED_ALIGN_SCRIPT: aligner, TAVIK_FORCED_ALIGN_PYTHON: '/bin/sh' } });
