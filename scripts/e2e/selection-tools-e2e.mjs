// The selection tools in the real application: "Play selection (preview)" from the transcript's
// context menu plays 10–14 s in its own player, stops 0.02 s before the end and rewinds while the
// transport stays where it was; the suggested split's Ctrl+S leaves a segment being edited alone
// and splits the speaker at the suggestion from anywhere else.
// e2e-timeout: 180
import { mkdirSync } from 'node:fs';
import assert from 'node:assert/strict';
import { INVOKE, check, editingBlock, focusWindowNamed, importWithWords, makeToneMp3, openEditorPage, until, untilOurPage, untilRecording, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const dir = `${process.env.HOME}/recordings`;
mkdirSync(dir, { recursive: true });
const mp3 = `${dir}/selection hearing.mp3`;
makeToneMp3(mp3, 30, '0.5');

const word = (w, start, end) => ({ word: w, start, end, speaker: 'Counsel', punctuation: '', isFiller: false, isCorrected: false });
// one speaker throughout; the pipeline's speaker summary puts a change at 6 s
const WORDS = [
  word('alpha', 1, 1.8), word('beta', 2, 2.8), word('gamma', 6, 6.8), word('delta', 7, 7.8),
  word('echo', 10, 11), word('foxtrot', 12, 13), word('golf', 13.2, 14), word('hotel', 16, 17),
];
const SUMMARY = [{
  stepId: 'speaker-summary',
  metadata: { speakerSummary: { humanReadableTranscript: { segments: [
    { speaker: 'Counsel', start: 1, end: 2.8, text: 'alpha beta', wordCount: 2 },
    { speaker: 'Witness', start: 6, end: 17, text: 'gamma delta echo foxtrot golf hotel', wordCount: 6 },
  ] } } },
}];
const SAVE_SETTLE_MS = 2500;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let wd;
let invoke;
const ctrlS = () => wd.withControl('s');
const wordCss = (i) => `[data-proofreader-global-word-idx="${i}"]`;
const mainTime = () => wd.run('return document.querySelector("[data-main-audio]").currentTime;');
const storedSpeakers = async (id) => JSON.parse((await invoke('get_transcript', { id })).rawJson).map((w) => w.speaker);
const blockCount = () => wd.run('return document.querySelectorAll("[data-proofreader-block-index]").length;');

async function openEditor(id) {
  await openEditorPage(wd, id);
  await until('the words', () => wd.run(`return !!document.querySelector('${wordCss(6)}');`), 30000);
  await untilRecording(wd, 29);
}

await withSession(binary, async (session) => {
  wd = session;
  invoke = await untilOurPage(wd);
  const id = await importWithWords(invoke, mp3, WORDS);
  await invoke('update_transcript_step_results', { id, stepResults: JSON.stringify(SUMMARY) });
  focusWindowNamed((await wd.runAsync(INVOKE, ['plugin:window|title', {}])).value);
  await openEditor(id);

  await check('"Play selection (preview)" over 10–14 s stops near 13.98 s and rewinds to 10 s; the transport stays', async () => {
    // select "echo" to "golf" (10–14 s) and right-click inside the selection
    await wd.run(`
      const range = document.createRange();
      range.setStartBefore(document.querySelector('${wordCss(4)}'));
      range.setEndAfter(document.querySelector('${wordCss(6)}'));
      const s = getSelection();
      s.removeAllRanges();
      s.addRange(range);
      return true;`);
    await wd.clicks(wordCss(5), 1, 2);
    const header = await until('the menu', () => wd.run('return document.querySelector("[data-transcript-context-menu-header]")?.textContent ?? null;'), 5000);
    assert.equal(header, '0:10 – 0:14 · text');
    // WebKitWebDriver releases a right button as the left one, so the word also sees a click and
    // seeks after its 400 ms wait: the transport's position is taken once that has passed
    await sleep(600);
    const before = await mainTime();
    await wd.run('[...document.querySelectorAll("[data-transcript-context-menu] [role=menuitem]")].find((b) => b.textContent.includes("Play selection (preview)")).click(); return true;');
    await until('the preview panel', () => wd.run('return !!document.querySelector("[data-selection-preview]");'), 10000);
    assert.equal(await wd.run('return document.querySelector("[data-selection-preview-range]").textContent;'), 'Mix · 0:10.00 – 0:14.00');
    // every frame: the furthest the preview's element got, until it is paused again after playing
    const run = await wd.runAsync(`
      const done = arguments[arguments.length - 1];
      const a = document.querySelector('audio[aria-label="Selection preview"]');
      let max = 0;
      let played = false;
      const started = Date.now();
      (function frame() {
        max = Math.max(max, a.currentTime);
        if (!a.paused && a.currentTime > 10.2) played = true;
        if ((played && a.paused) || Date.now() - started > 12000) return done({ max, played, paused: a.paused, t: a.currentTime, src: a.src, ready: a.readyState, net: a.networkState, error: a.error?.code ?? null, main: document.querySelector("[data-main-audio]").src, cross: document.querySelector("[data-main-audio]").crossOrigin });
        requestAnimationFrame(frame);
      })();`);
    assert.ok(run.played && run.paused, `preview run ${JSON.stringify(run)}`);
    assert.ok(run.max >= 13.9 && run.max <= 14.0, `stopped at ${run.max}`);
    assert.ok(Math.abs(run.t - 10) < 0.01, `rewound to ${run.t}`);
    assert.equal(await wd.run('return document.querySelector("[data-selection-preview-elapsed]").textContent;'), '0:00.00');
    assert.ok(Math.abs((await mainTime()) - before) < 0.01, `transport moved from ${before} to ${await mainTime()}`);
    assert.equal(await wd.run('return document.querySelector("[data-main-audio]").paused;'), true);
    await wd.run('document.querySelector("[aria-label=\\"Close preview\\"]").click(); getSelection().removeAllRanges(); return true;');
    await until('the preview closed', () => wd.run('return !document.querySelector("[data-selection-preview]");'), 5000);
  });

  await check('Ctrl+S while editing a segment leaves the speakers alone', async () => {
    // back to the start (the driver's stray click moved the transport): the next speaker starts 6 s ahead
    await wd.run('document.querySelector("[data-main-audio]").currentTime = 0; return true;');
    await until('the suggestion at 0:06', () => wd.run('return document.querySelector("[data-suggested-split]")?.dataset.suggestedSplit === "6";'), 10000);
    const blocks = await blockCount();
    await wd.clicks(wordCss(1), 2);
    await until('edit mode', async () => (await editingBlock(wd)) !== null, 5000);
    await ctrlS();
    await sleep(SAVE_SETTLE_MS);
    assert.ok((await storedSpeakers(id)).every((s) => s === 'Counsel'));
    assert.equal(await blockCount(), blocks);
    await wd.keys('Escape');
    await until('edit mode left', async () => (await editingBlock(wd)) === null, 5000);
  });

  await check('Ctrl+S outside a segment splits the speaker at the suggestion', async () => {
    const blocks = await blockCount();
    await wd.run('document.activeElement?.blur(); return true;');
    await ctrlS();
    // the break sign goes on the last word before the break ("beta", before 6 s)
    await until('the split stored', async () => (await storedSpeakers(id))[1] === 'Counsel\u200b', 10000);
    assert.ok((await storedSpeakers(id)).every((s, i) => i === 1 || s === 'Counsel'));
    await until('a new block', async () => (await blockCount()) === blocks + 1, 5000);
    assert.ok(Math.abs((await mainTime()) - 6) < 0.3, `seeked to ${await mainTime()}`);
  });
});
