// The transport keys and the word highlight in the real application, with keys through the X
// server: with a word clicked (pinned), every key the shortcuts panel lists for playback moves the
// playhead as the panel says and never changes the text; after Escape a letter no longer starts
// editing; a seek from the waveform or the transport lets go of the clicked word and brings its
// block into view; a clicked word is the highlighted one, and during play the highlight is, in
// every frame, the word under the time that frame read (the frame intervals and the offsets to
// the element's time are printed: those grow with the machine's load, the check does not).
// e2e-timeout: 240
import { mkdirSync, readFileSync } from 'node:fs';
import assert from 'node:assert/strict';
import { INVOKE, check, editingBlock, focusWindowNamed, importWithWords, makeToneMp3, openEditorPage, press, until, untilOurPage, untilRecording, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const dir = `${process.env.HOME}/recordings`;
mkdirSync(dir, { recursive: true });
const mp3 = `${dir}/keys hearing.mp3`;
const DURATION = 90;
makeToneMp3(mp3, DURATION, '0.5');

// words of 0.45 s every 0.5 s from 1 s, a new speaker every ten words: many rows, most off screen
const NAMES = ['alpha', 'bravo', 'charlie', 'delta', 'echo', 'foxtrot', 'golf', 'hotel', 'india', 'juliet'];
const WORDS = Array.from({ length: 170 }, (_, i) => ({
  word: `${NAMES[i % 10]}${Math.floor(i / 10)}`, start: 1 + i * 0.5, end: 1.45 + i * 0.5,
  speaker: Math.floor(i / 10) % 2 === 0 ? 'Counsel' : 'Witness', punctuation: '', isFiller: false, isCorrected: false,
}));
const wordAt = (t) => WORDS.findIndex((w) => w.start <= t && t < w.end);

let wd;
let invoke;
const audio = 'document.querySelector("[data-main-audio]")';
const state = () => wd.run(`const a = ${audio}; return { t: a.currentTime, paused: a.paused };`);
const pinnedIndex = () => wd.run('const e = document.querySelector("[data-proofreader-pinned-word=\\"1\\"]"); return e ? Number(e.dataset.proofreaderGlobalWordIdx) : null;');
// the words the mounted rows show, each against the word it was imported as (a row's toolbar and
// speaker label are not text; which rows are mounted follows the scroll)
const changedWords = async () => {
  const shown = await wd.run('return [...document.querySelectorAll("[data-proofreader-global-word-idx]")].map((w) => [Number(w.dataset.proofreaderGlobalWordIdx), w.textContent.trim()]);');
  assert.ok(shown.length > 0, 'no words shown');
  return shown.filter(([i, text]) => WORDS[i]?.word !== text);
};
const wordCss = (g) => `[data-proofreader-global-word-idx="${g}"]`;
const untilAt = (what, t) => until(what, async () => Math.abs((await state()).t - t) < 0.05, 5000, 50);
const pause = async () => {
  if (!(await state()).paused) await wd.run('document.querySelector("[data-play-pause]").click(); return true;');
  await until('paused', async () => (await state()).paused, 5000);
};

/** Clicks word `g` (scrolled into view first) until it is the pinned word: the view may still be scrolling to the last seek. */
async function pin(g) {
  await pause();
  await until(`word ${g} pinned`, async () => {
    // a row far from the playhead is not mounted: the list is scrolled to where it lies first
    await wd.run(`const e = document.querySelector('${wordCss(g)}');
      if (e) e.scrollIntoView({ block: 'center' });
      else { const r = document.querySelector('[data-proofreader-virtual-rows]').getBoundingClientRect(); window.scrollTo(0, scrollY + r.top + r.height * ${g / WORDS.length} - innerHeight / 2); }
      return true;`);
    await until(`word ${g} mounted`, () => wd.run(`return !!document.querySelector('${wordCss(g)}');`), 5000, 50);
    await new Promise((r) => setTimeout(r, 300));
    await wd.pointer([{ type: 'pointerMove', origin: await wd.element(wordCss(g)), x: 0, y: 0 }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }]);
    return until('the click resolved', async () => (await pinnedIndex()) === g, 1500, 50).catch(() => false);
  }, 15000, 0);
}

/** Seconds from `t` to the span of the highlighted word (0 inside it), sampled in one script. */
const highlightOffset = () =>
  wd.run(`
    const t = ${audio}.currentTime;
    const lit = [...document.querySelectorAll('[data-proofreader-active-word="1"]')].map((e) => Number(e.dataset.proofreaderGlobalWordIdx));
    return { t, index: lit.length === 1 ? lit[0] : null, lit };`);

await withSession(binary, async (session) => {
  wd = session;
  invoke = await untilOurPage(wd);
  const id = await importWithWords(invoke, mp3, WORDS);
  focusWindowNamed((await wd.runAsync(INVOKE, ['plugin:window|title', {}])).value);
  await openEditorPage(wd, id);
  await until('the rows', () => wd.run(`return !!document.querySelector('${wordCss(0)}');`), 30000);
  await untilRecording(wd, DURATION - 1);

  // each row: the key as xdotool names it, and where it takes the playhead from word 60 (31 s)
  const from = WORDS[60].start;
  const keys = [
    ['j', from - 5], ['l', from + 5], ['Left', from - 2], ['Right', from + 2], ['shift+Left', from - 5], ['shift+Right', from + 5],
    ['alt+Left', from - 0.5], ['alt+Right', from + 0.5], ['Up', WORDS[59].start], ['Down', WORDS[61].start],
    ['Home', 0], ['End', DURATION], ['shift+comma', WORDS[59].start - 0.2], ['shift+period', WORDS[61].start - 0.2],
  ];
  for (const [key, to] of keys) {
    await check(`with a word clicked, ${key} seeks to ${to.toFixed(1)} s and leaves the text alone`, async () => {
      await pin(60);
      await untilAt('the clicked word', from);
      press(key);
      await untilAt(`${to} s`, to);
      assert.equal(await editingBlock(wd), null);
      assert.deepEqual(await changedWords(), []);
    });
  }

  await check('after Escape a letter no longer starts editing the clicked word', async () => {
    await pin(60);
    press('Escape');
    await until('no word pinned', async () => (await pinnedIndex()) === null, 5000, 50);
    // the "l" after it seeks: once it has, the "x" before it was handled
    press('x');
    press('l');
    await untilAt('the seek after the letter', from + 5);
    assert.equal(await editingBlock(wd), null);
    assert.deepEqual(await changedWords(), []);
  });

  for (const [what, seek, block] of [
    ['the waveform', async () => {
      // the overview waveform shows the whole recording: its 80 % is 72 s, word 142's row
      const box = await wd.run('const r = document.querySelector("[data-waveform-canvas] canvas").getBoundingClientRect(); return { w: r.width };');
      await wd.pointer([{ type: 'pointerMove', origin: await wd.element('[data-waveform-canvas] canvas'), x: Math.round(box.w * 0.3), y: 0 }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }]);
    }, null],
    ['the transport', () => wd.run('document.querySelector("[data-skip-forward]").click(); return true;'), 7],
  ]) {
    await check(`a seek from ${what} lets go of the clicked word and the view follows the playhead`, async () => {
      await pin(20);
      const before = (await state()).t;
      await seek();
      const after = await until('the seek', async () => { const { t } = await state(); return Math.abs(t - before) > 1 && t; }, 5000, 50);
      await until('no word pinned', async () => (await pinnedIndex()) === null, 5000, 50);
      const row = block ?? Math.floor(wordAt(after) / 10);
      await until(`row ${row} in view`, () => wd.run(`
        const r = document.querySelector('[data-proofreader-block-index="${row}"]')?.getBoundingClientRect();
        return !!r && r.bottom > 0 && r.top < innerHeight;`), 5000, 50);
      press('x');
      press('l');
      await untilAt('the seek after the letter', after + 5);
      assert.equal(await editingBlock(wd), null);
      assert.deepEqual(await changedWords(), []);
    });
  }

  await check('with a word clicked, K and Space play and pause without editing', async () => {
    for (const key of ['k', 'space']) {
      await pin(60);
      press(key);
      await until(`playing after ${key}`, async () => !(await state()).paused, 5000, 50);
      press(key);
      await until(`paused after ${key}`, async () => (await state()).paused, 5000, 50);
      assert.equal(await editingBlock(wd), null);
      assert.deepEqual(await changedWords(), []);
    }
  });

  await check('a clicked word is the highlighted one', async () => {
    await pause();
    for (const g of [30, 95]) {
      await pin(g);
      const { lit } = await highlightOffset();
      assert.deepEqual(lit, [g]);
    }
  });

  await check('during play the highlight is, in every frame, the word under the time that frame read', async () => {
    await pin(40);
    await wd.run('document.querySelector("[data-play-pause]").click(); return true;');
    await until('playing', async () => !(await state()).paused, 5000, 50);
    // playing starts 0.2 s before the clicked word, which stays highlighted until it is reached
    await until('past the clicked word', async () => (await state()).t > WORDS[41].start, 5000, 20);
    // a frame callback started now runs after the transport's, which reads the element's time for
    // the frame: the words marked at its end are what that frame draws for that time
    await wd.run(`
      const a = ${audio};
      const frames = (window.__litFrames = []);
      const end = a.currentTime + 12;
      const look = () => {
        const lit = [...document.querySelectorAll('[data-proofreader-active-word="1"]')].map((e) => Number(e.dataset.proofreaderGlobalWordIdx));
        frames.push({ at: performance.now(), t: a.currentTime, lit });
        if (a.currentTime < end && !a.paused) requestAnimationFrame(look);
        else window.__litDone = true;
      };
      requestAnimationFrame(look);
      return true;`);
    // beside it, the offset as a listener meets it: the element's time now against the marked word
    const offsets = [];
    while (!(await wd.run('return !!window.__litDone;'))) {
      await new Promise((r) => setTimeout(r, 137));
      const { t, index } = await highlightOffset();
      const w = index === null ? null : WORDS[index];
      // a gap between two words belongs to the word before it
      const next = index === null ? null : WORDS[index + 1];
      offsets.push(w === null ? Infinity : t < w.start ? w.start - t : next && t >= next.start ? t - next.start : 0);
    }
    await pause();
    const frames = await wd.run('return window.__litFrames;');
    const heardAt = (t) => WORDS.findLastIndex((w) => w.start <= t);
    const behind = frames.filter((f) => !(f.lit.length === 1 && f.lit[0] === heardAt(f.t)));
    const gaps = frames.slice(1).map((f, i) => f.at - frames[i].at).sort((a, b) => a - b);
    const sorted = [...offsets].sort((a, b) => a - b);
    const ms = (s) => (s * 1000).toFixed(0);
    console.log(`highlight during play: ${frames.length} frames, ${behind.length} not on the frame's word; frame interval median ${gaps[gaps.length >> 1].toFixed(0)} ms, worst ${gaps.at(-1).toFixed(0)} ms; ` +
      `offset to the element's time over ${offsets.length} samples: median ${ms(sorted[sorted.length >> 1])} ms, worst ${ms(sorted.at(-1))} ms; load ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
    assert.ok(frames.length > 20, `${frames.length} frames`);
    assert.deepEqual(behind, []);
  });
});
