// The editor's transport and keys in the real application: the skip buttons move playback by
// 10 s; with "Loop selection" on, a selection drawn over 10–12 s on the waveform brings playback
// back to 10 s on each pass; the dock ends where the tools sidebar starts, folded and unfolded;
// Ctrl+Z after a committed segment edit undoes it, while Ctrl+Z during typing undoes only the
// typing; Ctrl+Space while editing a segment toggles playback once.
// e2e-timeout: 180
import { mkdirSync } from 'node:fs';
import assert from 'node:assert/strict';
import { INVOKE, blockText, check, editingBlock, focusWindowNamed, importWithWords, makeToneMp3, openEditorPage, until, untilOurPage, untilRecording, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const dir = `${process.env.HOME}/recordings`;
mkdirSync(dir, { recursive: true });
const mp3 = `${dir}/transport hearing.mp3`;
makeToneMp3(mp3, 30, '0.5');

const word = (w, start, end, speaker) => ({ word: w, start, end, speaker, punctuation: '', isFiller: false, isCorrected: false });
const WORDS = [word('alpha', 1, 1.8, 'Counsel'), word('beta', 2, 2.8, 'Counsel'), word('delta', 6, 6.8, 'Witness'), word('echo', 7, 7.8, 'Witness')];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let wd;
let invoke;

const audio = 'document.querySelector("[data-main-audio]")';
const state = () => wd.run(`const a = ${audio}; return a && { t: a.currentTime, paused: a.paused, duration: a.duration };`);
const clickCss = (css) => wd.run(`document.querySelector(${JSON.stringify(css)}).click(); return true;`);
const storedWords = async (id) => JSON.parse((await invoke('get_transcript', { id })).rawJson).map((w) => w.word).join(' ');
// the element's state with the play button's label, so a flag out of step with the element shows
const stateWithLabel = async () => ({ ...(await state()), label: await wd.run('return document.querySelector("[data-play-pause]").getAttribute("aria-label");') });
// A timeout names that state before the click and after.
const pause = async () => {
  const before = await stateWithLabel();
  if (!before.paused) await clickCss('[data-play-pause]');
  await until('paused', async () => (await state()).paused, 5000).catch(async (e) => {
    throw new Error(`${e.message} (before the click ${JSON.stringify(before)}, now ${JSON.stringify(await stateWithLabel())})`);
  });
};

async function openEditor(id) {
  await openEditorPage(wd, id);
  await until('the rows with live editors', () => wd.run('return document.querySelectorAll("[data-proofreader-block-index] .lex-segment-ce").length === 2;'), 30000);
  await untilRecording(wd, 29);
}

await withSession(binary, async (session) => {
  wd = session;
  invoke = await untilOurPage(wd);
  const id = await importWithWords(invoke, mp3, WORDS);
  focusWindowNamed((await wd.runAsync(INVOKE, ['plugin:window|title', {}])).value);
  await openEditor(id);

  await check('the skip buttons move playback by 10 s', async () => {
    await wd.run(`${audio}.currentTime = 4; return true;`);
    await until('the readout at 0:04', () => wd.run('return document.querySelector("[data-playback-time-readout] div")?.textContent === "0:04";'), 5000);
    await clickCss('[data-skip-forward]');
    await until('at 14 s', async () => Math.abs((await state()).t - 14) < 0.2, 5000);
    await clickCss('[data-skip-back]');
    await until('at 4 s again', async () => Math.abs((await state()).t - 4) < 0.2, 5000);
  });

  await check('the dock ends where the tools sidebar starts, folded and unfolded', async () => {
    const edges = () => wd.run(`
      const width = parseFloat(document.documentElement.style.getPropertyValue("--proofreader-sidebar-width"));
      const dock = document.querySelector("[data-proofreader-bottom-dock]").getBoundingClientRect();
      const sidebar = document.querySelector("[data-proofreader-tools-sidebar]").getBoundingClientRect();
      return { width, gap: innerWidth - dock.right, sidebarLeft: sidebar.left, dockRight: dock.right, folded: document.querySelector("[data-proofreader-tools-sidebar]").dataset.collapsed };`);
    let last;
    const aligned = async (folded) => {
      const e = await until(`the ${folded} sidebar's width published`, async () => {
        const now = await edges();
        last = now;
        return now.folded === folded && Number.isFinite(now.width) && Math.abs(now.gap - now.width) <= 1 && Math.abs(now.dockRight - now.sidebarLeft) <= 1 ? now : undefined;
      }, 5000).catch((error) => assert.fail(`${error.message}: ${JSON.stringify(last)}`));
      return e.width;
    };
    const open = await aligned('false');
    await clickCss('[aria-label="Collapse tools panel"]');
    const folded = await aligned('true');
    assert.ok(folded < open, `${folded} vs ${open}`);
    await clickCss('[aria-label="Expand tools panel"]');
    await aligned('false');
  });

  await check('with "Loop selection" on, a selection drawn over 10–12 s returns playback to 10 s on each pass', async () => {
    await wd.run(`
      const section = document.querySelector('[data-proofreader-tools-section="options"]');
      if (section.dataset.open === "false") section.querySelector("[data-tools-section-header]").click();
      return true;`);
    await until('the loop option', () => wd.run('return [...document.querySelectorAll("[data-listening-options] label")].some((l) => l.textContent.startsWith("Loop selection"));'), 5000);
    await wd.run('[...document.querySelectorAll("[data-listening-options] label")].find((l) => l.textContent.startsWith("Loop selection")).querySelector("input").click(); return true;');
    // the waveform spans the whole 30 s recording
    const canvas = await wd.element('[data-transport-waveform] canvas');
    const width = await wd.run('return document.querySelector("[data-transport-waveform] canvas").getBoundingClientRect().width;');
    const x = (sec) => Math.round((width * sec) / 30 - width / 2);
    await wd.pointer([
      { type: 'pointerMove', origin: canvas, x: x(10), y: 0 },
      { type: 'pointerDown', button: 0 },
      { type: 'pointerMove', origin: canvas, x: x(11), y: 0, duration: 100 },
      { type: 'pointerMove', origin: canvas, x: x(12), y: 0, duration: 100 },
      { type: 'pointerUp', button: 0 },
    ]);
    await until('the selection menu', () => wd.run('return !!document.querySelector("[data-app-proofreader-selection-menu-portal] [data-selection-menu]");'), 5000);
    await clickCss('[data-play-pause]');
    await until('playing', async () => !(await state()).paused, 5000);
    const seen = [];
    const started = Date.now();
    while (Date.now() - started < 6000) {
      seen.push((await state()).t);
      await sleep(50);
    }
    await pause();
    const wraps = seen.filter((t, i) => i > 0 && seen[i - 1] - t > 1);
    assert.ok(wraps.length >= 2, `passes back: ${wraps.length} over ${seen.map((t) => t.toFixed(2)).join(' ')}`);
    for (const t of wraps) assert.ok(t >= 9.9 && t < 10.6, `returned to ${t}`);
    assert.ok(Math.max(...seen.slice(seen.findIndex((t) => t >= 10))) < 12.3, `played past the selection: ${Math.max(...seen)}`);
    await wd.run(`${audio}.currentTime = 0; return true;`);
  });

  await check('Ctrl+Space while editing a segment toggles playback once', async () => {
    await pause();
    await wd.clicks('[data-proofreader-block-index="1"] [data-proofreader-word-idx="1"]', 2);
    await until('edit mode', async () => (await editingBlock(wd)) === 1, 5000);
    const before = await blockText(wd, 1);
    await wd.withControl(' ');
    await until('playing', async () => !(await state()).paused, 5000);
    await sleep(800);
    assert.equal((await state()).paused, false);
    assert.equal(await blockText(wd, 1), before);
    assert.equal(await editingBlock(wd), 1);
    await wd.withControl(' ');
    await until('paused again', async () => (await state()).paused, 5000);
  });

  await check('Ctrl+Z during typing undoes only the typing; after a committed edit it undoes the edit', async () => {
    await wd.keys('End', ' foxtrot');
    // the pause commits the typing (400 ms) and is shorter than the framework's own one-second undo step
    await sleep(600);
    await wd.keys('End', ' golf');
    await until('the typing', async () => (await blockText(wd, 1)) === 'delta echo foxtrot golf', 5000);
    // the segment's own undo takes the typing back step by step and never reaches the committed edit
    const texts = [];
    for (let i = 0; i < 6 && texts.at(-1) !== 'delta echo foxtrot'; i += 1) {
      await wd.withControl('z');
      texts.push(await blockText(wd, 1));
    }
    assert.equal(texts.at(-1), 'delta echo foxtrot', texts.join(' | '));
    for (const text of texts) assert.ok(text.startsWith('delta echo foxtrot'), texts.join(' | '));
    await until('the committed edit', async () => (await storedWords(id)) === 'alpha beta delta echo foxtrot', 8000);
    await sleep(2500);
    assert.equal(await storedWords(id), 'alpha beta delta echo foxtrot');
    await wd.keys('Escape');
    await until('edit mode left', async () => (await editingBlock(wd)) === null, 5000);
    await wd.run('document.activeElement?.blur(); return true;');
    await wd.withControl('z');
    await until('the edit undone in the rows', async () => (await blockText(wd, 1)) === 'delta echo', 5000);
    await until('the edit undone in the store', async () => (await storedWords(id)) === 'alpha beta delta echo', 8000);
  });
});
