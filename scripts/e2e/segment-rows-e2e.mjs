// The speaker block rows in the real application: a click while paused seeks after its 400 ms
// wait, a double-click edits without seeking, typed text commits 400 ms after the last key (a
// change of spacing alone never does), "?" stays text inside a segment while Shift+? elsewhere
// opens the shortcuts, Backspace at the start never joins blocks, ArrowUp there moves to the end
// of the block above, and with the double-space option two quick Spaces ask what was meant.
// e2e-timeout: 180
import { mkdirSync } from 'node:fs';
import assert from 'node:assert/strict';
import { INVOKE, blockText, check, editingBlock, focusWindowNamed, importWithWords, makeToneMp3, openEditorPage, until, untilOurPage, untilRecording, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const dir = `${process.env.HOME}/recordings`;
mkdirSync(dir, { recursive: true });
const mp3 = `${dir}/rows hearing.mp3`;
makeToneMp3(mp3, 30, '0.5');

const word = (w, start, end, speaker) => ({ word: w, start, end, speaker, punctuation: '', isFiller: false, isCorrected: false });
const WORDS = [
  word('alpha', 1, 1.8, 'Counsel'), word('beta', 2, 2.8, 'Counsel'), word('gamma', 3, 3.8, 'Counsel'),
  word('delta', 6, 6.8, 'Witness'), word('echo', 7, 7.8, 'Witness'),
];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let wd;
let invoke;
const shiftQuestion = () => wd.chord('Shift', '?');

const audioTime = () => wd.run('return document.querySelector("[data-main-audio]").currentTime;');
const SENTINEL = 'not written by the page';
/** The stored full text is marked behind the page's back: any words save of the page overwrites it. */
const markStored = async (id) => {
  const row = await invoke('get_transcript', { id });
  await invoke('update_transcript_data', { id, fullText: SENTINEL, rawJson: row.rawJson, renderedText: null });
};
const pageSaved = async (id) => (await invoke('get_transcript', { id })).fullText !== SENTINEL;
// the page writes committed words 1500 ms after the edit: past that, an unchanged mark means no commit
const SAVE_SETTLE_MS = 2500;
const storedWords = async (id) => JSON.parse((await invoke('get_transcript', { id })).rawJson).map((w) => w.word);
const caret = () => wd.run(`
  const s = getSelection();
  const row = s.anchorNode?.parentElement?.closest('[data-proofreader-block-index]');
  const word = s.anchorNode?.parentElement?.closest('[data-proofreader-word-idx]');
  return row && { block: Number(row.dataset.proofreaderBlockIndex), word: word ? Number(word.dataset.proofreaderWordIdx) : null, offset: s.anchorOffset, length: s.anchorNode.textContent.length };`);

async function openEditor(id, doubleSpace) {
  await wd.run(`localStorage.setItem("tavik-proofreader-double-space-play-pause-edit", "${doubleSpace ? '1' : '0'}"); return true;`);
  await openEditorPage(wd, id);
  await until('the rows with live editors', () => wd.run('return document.querySelectorAll("[data-proofreader-block-index] .lex-segment-ce").length === 2;'), 30000);
  await untilRecording(wd, 29);
}

await withSession(binary, async (session) => {
  wd = session;
  invoke = await untilOurPage(wd);
  const id = await importWithWords(invoke, mp3, WORDS);
  // the window has the keyboard, as a user's would: focus and blur events reach the page
  focusWindowNamed((await wd.runAsync(INVOKE, ['plugin:window|title', {}])).value);
  await openEditor(id, false);

  await check('a click while paused seeks after about 400 ms', async () => {
    const clickedAt = Date.now();
    await wd.clicks('[data-proofreader-block-index="1"] [data-proofreader-word-idx="0"]', 1);
    const early = await audioTime();
    const seekedAt = await until('the seek', async () => ((await audioTime()) > 5 ? Date.now() : 0), 5000, 20);
    assert.ok(early < 1, `at once the time was ${early}`);
    assert.ok(seekedAt - clickedAt >= 380, `seeked after ${seekedAt - clickedAt} ms`);
    // the view seeks to the word's start
    assert.ok(Math.abs((await audioTime()) - 6) < 0.05);
  });

  await check('a double-click enters edit mode without seeking', async () => {
    await wd.clicks('[data-proofreader-block-index="0"] [data-proofreader-word-idx="1"]', 2);
    await until('edit mode', async () => (await editingBlock(wd)) === 0, 5000);
    await sleep(700);
    assert.ok(Math.abs((await audioTime()) - 6) < 0.05, `time ${await audioTime()}`);
  });

  await check('typing a second copy of a word commits two words after 400 ms', async () => {
    await markStored(id);
    await wd.keys('End', ' gamma');
    const typedAt = Date.now();
    await until('the text', async () => (await blockText(wd, 0)) === 'alpha beta gamma gamma', 5000, 20);
    const savedAt = await until('the commit', async () => ((await pageSaved(id)) ? Date.now() : 0), 5000, 20);
    assert.ok(savedAt - typedAt >= 350, `committed after ${savedAt - typedAt} ms`);
    await until('the stored words', async () => (await storedWords(id)).join(' ') === 'alpha beta gamma gamma delta echo', 5000);
  });

  await check('a double space and its replacement by one commit nothing', async () => {
    await markStored(id);
    await wd.keys('End', 'ArrowLeft', 'ArrowLeft', 'ArrowLeft', 'ArrowLeft', 'ArrowLeft', ' ');
    await until('the double space', async () => (await blockText(wd, 0)) === 'alpha beta gamma  gamma', 5000);
    await sleep(700);
    await wd.keys('Backspace');
    await until('one space again', async () => (await blockText(wd, 0)) === 'alpha beta gamma gamma', 5000);
    await sleep(SAVE_SETTLE_MS);
    assert.equal(await pageSaved(id), false);
  });

  await check('"?" at the end of a word commits it and the shortcuts stay closed', async () => {
    await wd.keys('End', '?');
    await until('the stored "?"', async () => (await storedWords(id)).join(' ') === 'alpha beta gamma gamma? delta echo', 5000);
    assert.equal(await blockText(wd, 0), 'alpha beta gamma gamma?');
    assert.equal(await wd.run('return !!document.querySelector("[data-shortcuts-overlay]");'), false);
  });

  await check('Backspace at offset 0 does nothing; ArrowUp there lands at the end of the block above', async () => {
    await wd.keys('Escape');
    await until('edit mode left', async () => (await editingBlock(wd)) === null, 5000);
    await wd.clicks('[data-proofreader-block-index="1"] [data-proofreader-word-idx="1"]', 2);
    await until('editing the second block', async () => (await editingBlock(wd)) === 1, 5000);
    await markStored(id);
    await wd.keys('Home', 'Backspace');
    await sleep(SAVE_SETTLE_MS);
    assert.equal(await blockText(wd, 1), 'delta echo');
    assert.equal(await pageSaved(id), false);
    assert.equal(await wd.run('return document.querySelectorAll("[data-proofreader-block-index]").length;'), 2);
    await wd.keys('ArrowUp');
    await until('editing the first block', async () => (await editingBlock(wd)) === 0, 5000);
    const at = await until('the caret in the first block', async () => {
      const c = await caret();
      return c?.block === 0 ? c : undefined;
    }, 5000);
    assert.deepEqual(at, { block: 0, word: 3, offset: 'gamma?'.length, length: 'gamma?'.length });
  });

  await check('Shift+? outside any text field opens the shortcuts', async () => {
    await wd.keys('Escape');
    await until('edit mode left', async () => (await editingBlock(wd)) === null, 5000);
    await wd.run('document.activeElement?.blur(); return true;');
    await shiftQuestion();
    await until('the shortcuts overlay', () => wd.run('return !!document.querySelector("[data-shortcuts-overlay]");'), 5000);
  });

  await check('with the double-space option, two Spaces 300 ms apart ask; 500 ms apart they are two spaces', async () => {
    await openEditor(id, true);
    await wd.clicks('[data-proofreader-block-index="1"] [data-proofreader-word-idx="1"]', 2);
    await until('editing the second block', async () => (await editingBlock(wd)) === 1, 5000);
    await wd.keys('End', ' ', 300, ' ');
    const prompt = await until('the prompt', () => wd.run('return document.querySelector("[data-double-space-prompt]")?.textContent ?? null;'), 5000);
    assert.ok(prompt.startsWith('Did you want to toggle play/pause or add a space?'), prompt);
    assert.equal(await blockText(wd, 1), 'delta echo ');
    await wd.keys('Escape');
    await until('the prompt closed', () => wd.run('return !document.querySelector("[data-double-space-prompt]");'), 5000);
    assert.equal(await editingBlock(wd), 1);
    await wd.keys(' ', 500, ' ');
    await until('two more spaces', async () => (await blockText(wd, 1)) === 'delta echo   ', 5000);
    assert.equal(await wd.run('return !!document.querySelector("[data-double-space-prompt]");'), false);
  });
});
