// The transcript gestures and the editing tour in the real application, with WebDriver's pointer
// and key actions: a press with a 3 px wiggle is a click and 5 px a drag, two selected words
// dragged 12 px down go to the next speaker (10 px does nothing), "x" on a clicked word edits it
// with the letter appended (and Escape right after commits it), Enter on a clicked word hands the rest of the block to the previous
// speaker and asks who is speaking, and the tour stays away once completed until it is replayed
// from the shortcuts overlay.
// e2e-timeout: 180
import { mkdirSync } from 'node:fs';
import assert from 'node:assert/strict';
import { INVOKE, afterFrames, blockText, check, editingBlock, focusWindowNamed, importWithWords, makeToneMp3, openEditorPage, until, untilOurPage, untilRecording, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const dir = `${process.env.HOME}/recordings`;
mkdirSync(dir, { recursive: true });
const mp3 = `${dir}/gestures hearing.mp3`;
makeToneMp3(mp3, 30, '0.5');

const word = (w, start, speaker) => ({ word: w, start, end: start + 0.8, speaker, punctuation: '', isFiller: false, isCorrected: false });
const WORDS = [
  word('alpha', 1, 'Counsel'), word('beta', 2, 'Counsel'), word('gamma', 3, 'Counsel'), word('delta', 4, 'Counsel'),
  word('echo', 6, 'Witness'), word('foxtrot', 7, 'Witness'), word('golf', 8, 'Witness'),
  word('hotel', 10, 'Counsel'), word('india', 11, 'Counsel'),
];
const TOUR_FLAG = 'tavik-desktop-proofreader-edit-tour-v1-completed';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let wd;
let invoke;
const at = async (css) => ({ type: 'pointerMove', origin: await wd.element(css), x: 0, y: 0 });
const by = (x, y) => ({ type: 'pointerMove', origin: 'pointer', x, y });
const DOWN = { type: 'pointerDown', button: 0 };
const UP = { type: 'pointerUp', button: 0 };
const wordCss = (g) => `[data-proofreader-global-word-idx="${g}"]`;

const audioTime = () => wd.run('return document.querySelector("[data-main-audio]").currentTime;');
const pinnedWord = () => wd.run('return document.querySelector("[data-proofreader-pinned-word=\\"1\\"]")?.textContent?.trim() ?? null;');
const timeSelected = () => wd.run('return [...document.querySelectorAll("[data-proofreader-time-selected=\\"1\\"]")].map((e) => Number(e.dataset.proofreaderGlobalWordIdx));');
const history = async (id) => {
  const json = (await invoke('get_transcript', { id })).editHistoryJson;
  return json ? JSON.parse(json).entries.map((e) => `${e.editType} ${e.description}`) : [];
};
const tourStep = () => wd.run('return document.querySelector("[data-proofreader-edit-tour-card]")?.dataset.step ?? null;');

/** Clicks a word and waits for the click to resolve into a pinned word. */
async function pin(g, text) {
  await wd.pointer([await at(wordCss(g)), DOWN, UP]);
  await until(`"${text}" pinned`, async () => (await pinnedWord()) === text, 5000);
}

/** Selects words `a` to `b` in the page, as a user's drag over them would. */
const selectWords = (a, b) =>
  wd.run(`
    const first = document.querySelector('[data-proofreader-global-word-idx="${a}"]');
    const last = document.querySelector('[data-proofreader-global-word-idx="${b}"]');
    const range = document.createRange();
    range.setStart(first, 0);
    range.setEnd(last, last.childNodes.length);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    return getSelection().toString();`);

async function openEditor(id) {
  await openEditorPage(wd, id);
  await until('the rows with live editors', () => wd.run('return document.querySelectorAll("[data-proofreader-block-index] .lex-segment-ce").length === 3;'), 30000);
  await untilRecording(wd, 29);
}

await withSession(binary, async (session) => {
  wd = session;
  invoke = await untilOurPage(wd);
  const id = await importWithWords(invoke, mp3, WORDS);
  // the window has the keyboard, as a user's would: focus and blur events reach the page
  focusWindowNamed((await wd.runAsync(INVOKE, ['plugin:window|title', {}])).value);
  await wd.run(`localStorage.setItem("${TOUR_FLAG}", "1"); return true;`);
  await openEditor(id);

  await check('with the completion flag set the tour does not start', async () => {
    // it would start in an effect of the render that showed the words, long before the live editors
    await afterFrames(wd);
    assert.equal(await tourStep(), null);
  });

  await check('a press with a 3 px wiggle is a click: it seeks and pins the word', async () => {
    await wd.pointer([await at(wordCss(1)), DOWN, by(3, 0), UP]);
    await until('"beta" pinned', async () => (await pinnedWord()) === 'beta', 5000);
    assert.ok(Math.abs((await audioTime()) - 2) < 0.05, `time ${await audioTime()}`);
  });

  await check('a press moved 5 px drags a time selection over the words and does not seek', async () => {
    await wd.pointer([await at(wordCss(2)), DOWN, by(5, 0), await at(wordCss(3)), UP]);
    await until('gamma and delta selected', async () => JSON.stringify(await timeSelected()) === '[2,3]', 5000);
    // past the click delay: a click seeks only once it has passed (the behaviour under test is a time)
    await sleep(700);
    assert.ok(Math.abs((await audioTime()) - 2) < 0.05, `time ${await audioTime()}`);
    assert.equal(await pinnedWord(), 'beta');
    await wd.run('getSelection().removeAllRanges(); return true;');
  });

  await check('two selected words dragged 10 px down stay; 12 px down go to the next speaker', async () => {
    assert.equal((await selectWords(2, 3)).trim(), 'gamma delta');
    await wd.pointer([await at(wordCss(3)), DOWN, by(0, 5), by(0, 5), UP]);
    assert.equal((await selectWords(2, 3)).trim(), 'gamma delta');
    await wd.pointer([await at(wordCss(3)), DOWN, by(0, 6), by(0, 6), UP]);
    await until('the move in the history', async () => (await history(id)).includes('SPEAKER_ASSIGNMENT Moved 2 words to Witness'), 10000);
    // the 10 px drag came first: a move of its own would stand in the history before this one
    assert.deepEqual(await history(id), ['SPEAKER_ASSIGNMENT Moved 2 words to Witness']);
    await until('the words in the next block', async () => (await blockText(wd, 1)) === 'gamma delta echo foxtrot golf', 5000);
    assert.equal(await blockText(wd, 0), 'alpha beta');
  });

  await check('"x" on a clicked word enters edit mode with "x" appended to it', async () => {
    await pin(4, 'echo');
    await wd.keys('x');
    await until('edit mode in the block', async () => (await editingBlock(wd)) === 1, 5000);
    await until('the letter typed', async () => (await blockText(wd, 1)) === 'gamma delta echox foxtrot golf', 5000);
    // leaving at once still commits the typed letter
    await wd.keys('Escape');
    await until('edit mode left', async () => (await editingBlock(wd)) === null, 5000);
    await until('the stored word', async () => JSON.parse((await invoke('get_transcript', { id })).rawJson).some((w) => w.word === 'echox'), 10000);
  });

  await check('Enter on a clicked word hands the rest of the block to the previous speaker and asks who is speaking', async () => {
    await pin(5, 'foxtrot');
    await wd.keys('Enter');
    await until('the handoff in the history', async () => (await history(id)).includes('SEGMENT_SPLIT Speaker handoff at "foxtrot" → Counsel (confirm)'), 10000);
    const prompt = await until('the speaker prompt', () => wd.run('return document.querySelector("[data-speaker-rename-popover]")?.textContent ?? null;'), 5000);
    assert.ok(prompt.startsWith('Who is speaking from here?'), prompt);
    assert.equal(await blockText(wd, 1), 'gamma delta echox');
    assert.equal(await blockText(wd, 2), 'foxtrot golf hotel india');
  });

  await check('"Replay editing tour" in the shortcuts overlay starts the tour at step 1', async () => {
    // a fresh page: no word clicked, which would move the tour on at once
    await openEditor(id);
    await afterFrames(wd);
    assert.equal(await tourStep(), null);
    await wd.run('document.activeElement?.blur(); return true;');
    await wd.chord('Shift', '?');
    await until('the shortcuts overlay', () => wd.run('return !!document.querySelector("[data-shortcuts-overlay]");'), 5000);
    await wd.run('[...document.querySelectorAll("[data-shortcuts-overlay] button")].find((b) => b.textContent.trim() === "Replay editing tour").click(); return true;');
    await until('the tour at step 1', async () => (await tourStep()) === '1', 5000);
    const card = await wd.run('return document.querySelector("[data-proofreader-edit-tour-card]").textContent;');
    assert.ok(card.startsWith('Editing basics · 1 / 6Select a word'), card);
    assert.equal(await wd.run(`return localStorage.getItem("${TOUR_FLAG}");`), null);
  });
});
