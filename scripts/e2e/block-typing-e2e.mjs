// Where the keys go while a block is edited, in the real window at 1200 × 800 with keys and
// presses through the X server and the driver: letters typed at a block's end in bursts with
// pauses all land, on screen and in the store, also a burst that starts as the block's first save
// lands (the letters kept are printed).
// e2e-timeout: 240
import { mkdirSync } from 'node:fs';
import assert from 'node:assert/strict';
import { INVOKE, blockText, check, editingBlock, focusWindowNamed, importWithWords, makeToneMp3, openEditorPage, press, until, untilOurPage, untilRecording, withSession, xdotool } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const dir = `${process.env.HOME}/recordings`;
mkdirSync(dir, { recursive: true });
const mp3 = `${dir}/focus hearing.mp3`;
const DURATION = 130;
makeToneMp3(mp3, DURATION, '0.5');

// 30 blocks of eight words 0.5 s apart, the speakers taking turns: most rows off screen
const PER_BLOCK = 8;
const BLOCKS = 30;
const WORDS = Array.from({ length: PER_BLOCK * BLOCKS }, (_, i) => ({
  word: `word${i}`, start: 1 + i * 0.5, end: 1.4 + i * 0.5,
  speaker: Math.floor(i / PER_BLOCK) % 2 ? 'WITNESS' : 'COUNSEL', punctuation: '', isFiller: false, isCorrected: false,
}));
const blockWords = (b) => WORDS.slice(b * PER_BLOCK, (b + 1) * PER_BLOCK).map((w) => w.word);

let wd;
let invoke;
let id;
const stored = async () => JSON.parse((await invoke('get_transcript', { id })).rawJson);
const storedBlock = async (b) => {
  const words = await stored();
  const first = words.findIndex((w) => w.word === `word${b * PER_BLOCK}`);
  const next = words.findIndex((w) => w.word === `word${(b + 1) * PER_BLOCK}`);
  return words.slice(first, next < 0 ? undefined : next).map((w) => w.word);
};
// a word by its block and its place in the block: the words typed into earlier blocks move the global indices
const wordCss = (g) => `[data-proofreader-block-index="${Math.floor(g / PER_BLOCK)}"] [data-proofreader-word-idx="${g % PER_BLOCK}"]`;
const rowCss = (b) => `[data-proofreader-block-index="${b}"]`;
const focusedBlock = () => wd.run('const e = document.activeElement?.closest(".proofreader-segment-anchor"); return e ? Number(e.dataset.proofreaderBlockIndex) : null;');

/** Brings block `b`'s row to the middle of the window and waits until it stays there. */
async function centre(b) {
  await until(`row ${b} in the middle and still`, () => wd.run(`
    const row = document.querySelector('${rowCss(b)}');
    if (!row) {
      const list = document.querySelector('[data-proofreader-virtual-rows]').getBoundingClientRect();
      scrollTo(0, scrollY + list.top + list.height * ${b / BLOCKS} - innerHeight / 2);
      return false;
    }
    const box = row.getBoundingClientRect();
    const still = window.__rowTop === box.top;
    window.__rowTop = box.top;
    if (box.top > 200 && box.bottom < innerHeight - 250) return still;
    row.scrollIntoView({ block: 'center' });
    return false;`), 15000, 150);
}

/** Double-clicks word `g` and waits for its block's editor to hold the focus. */
async function editAt(g) {
  const b = Math.floor(g / PER_BLOCK);
  await wd.clicks(wordCss(g), 2);
  await until(`block ${b} edited with the focus`, async () => (await editingBlock(wd)) === b && (await focusedBlock()) === b, 5000, 50).catch(async (e) => {
    const seen = await wd.run(`const w = document.querySelector('${wordCss(g)}'); const r = w?.getBoundingClientRect();
      const at = r && document.elementFromPoint(r.left + 2, r.top + 2);
      return { editing: document.querySelector('[data-proofreader-editing="true"]')?.dataset.proofreaderBlockIndex ?? null, active: document.activeElement?.outerHTML.slice(0, 120), at: at?.outerHTML.slice(0, 160), box: r && [r.left, r.top, r.width, r.height], count: document.querySelectorAll('${wordCss(g)}').length };`);
    throw new Error(`${e.message}: ${JSON.stringify(seen)}`);
  });
}

async function leaveEdit() {
  press('Escape');
  await until('edit mode left', async () => (await editingBlock(wd)) === null, 5000, 50);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

await withSession(binary, async (session) => {
  wd = session;
  invoke = await untilOurPage(wd);
  id = await importWithWords(invoke, mp3, WORDS);
  const title = (await wd.runAsync(INVOKE, ['plugin:window|title', {}])).value;
  const win = xdotool('search', '--sync', '--onlyvisible', '--name', `^${title}$`).split('\n')[0];
  xdotool('windowsize', '--sync', win, '1200', '800');
  focusWindowNamed(title);
  await until('the page at 1200 px', () => wd.run('return innerWidth === 1200;'), 15000);
  await openEditorPage(wd, id);
  await until('the rows', () => wd.run(`return !!document.querySelector('${wordCss(0)}');`), 30000);
  await untilRecording(wd, DURATION - 1);

  // the 40 letters typed at each block's end, and the pauses between the bursts of five: a typist's
  // 700 ms, and for four blocks a first pause that ends about when the first burst's save lands
  // (400 ms after the last key), when the block's row takes the new word
  const LETTERS = 'abcdefghijklmnopqrstuvwxyzabcdefghijklmn';
  const FIRST_PAUSES = [700, 395, 405, 415, 425];
  const kept = [];
  for (const [n, b] of [3, 5, 7, 9, 11].entries()) {
    await check(`block ${b}: a space and 40 letters typed at its end in bursts with pauses all land`, async () => {
      await centre(b);
      await editAt(b * PER_BLOCK + 2);
      // where each key went: the element the document met it on
      await wd.run(`window.__keys = []; if (!window.__keysOn) { window.__keysOn = true;
        document.addEventListener('keydown', (e) => window.__keys?.push(e.key + (e.target === window.__editor ? '' : window.__editor?.isConnected ? '@' + (e.target?.tagName ?? '?') : '@a-new-editor')), true); }
        window.__editor = document.activeElement; return true;`);
      press('ctrl+End');
      for (let burst = 0; burst < 8; burst += 1) {
        const letters = LETTERS.slice(burst * 5, burst * 5 + 5);
        xdotool('type', '--delay', '8', burst === 0 ? ` ${letters}` : letters);
        if (burst < 7) await sleep(burst === 0 ? FIRST_PAUSES[n] : 700);
      }
      const want = [...blockWords(b), LETTERS];
      const keyTrail = await wd.run('return (window.__keys ?? []).splice(0).join(" ");');
      await until('the typed word stored', async () => (await storedBlock(b)).at(-1)?.length >= LETTERS.length, 10000, 100).catch(() => {});
      const shown = ((await blockText(wd, b)) ?? '').trim().split(/\s+/);
      const saved = await storedBlock(b);
      kept.push(`${(shown.at(-1) ?? '').length}/${LETTERS.length}`);
      await leaveEdit();
      assert.deepEqual(shown, want, `on screen; keys as the page met them: ${keyTrail}`);
      assert.deepEqual(saved, want, 'in the store');
    });
  }
  console.log(`letters kept typing at a block's end with pauses: ${kept.join(', ')}`);

});
