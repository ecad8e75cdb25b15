// What the two editor benchmarks share (headless Chromium over the built pages, and the real
// application under WebKitWebDriver): the generated transcripts, the measurements made inside the
// page, and the figures they print. The in-page functions are self-contained: Playwright sends them
// as functions, WebDriver as their source text.

/** `count` words, the four speakers taking turns every twelve words, 0.4 s a word. */
export function benchWords(count) {
  return Array.from({ length: count }, (_, i) => {
    const turn = Math.floor(i / 12) % 4;
    return { word: `word${i % 97}`, start: i * 0.4, end: i * 0.4 + 0.3, speaker: `SPEAKER_0${turn}`, punctuation: "", isFiller: false, isCorrected: false };
  });
}

/**
 * In the page: goes to `path` the way a link does (history and popstate), from a page without
 * rows, and resolves with the milliseconds until the first row has been painted.
 */
export async function openToFirstRowMs(path) {
  // any row: the page may open where an earlier visit left the window's scroll, with row 0 unmounted
  const row = "[data-proofreader-block-index]";
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const go = (to) => {
    history.pushState(null, "", to);
    dispatchEvent(new PopStateEvent("popstate"));
  };
  go("/");
  while (document.querySelector(row)) await frame();
  await new Promise((r) => setTimeout(r, 300));
  const started = performance.now();
  go(path);
  while (!document.querySelector(row)) await frame();
  // the frame that shows the row has been produced once a task after its animation frame runs
  await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  return performance.now() - started;
}

/** In the page: scrolls until block `index` is mounted (the list may be virtual) and centres it. */
export async function bringBlockIntoView(index) {
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  for (let tries = 0; tries < 400; tries++) {
    const target = document.querySelector(`[data-proofreader-block-index="${index}"]`);
    if (target) {
      target.scrollIntoView({ block: "center" });
      await frame();
      await frame();
      return true;
    }
    const shown = [...document.querySelectorAll("[data-proofreader-block-index]")].map((e) => Number(e.dataset.proofreaderBlockIndex));
    const last = Math.max(...shown);
    const first = Math.min(...shown);
    const anchor = document.querySelector(`[data-proofreader-block-index="${index > last ? last : first}"]`);
    const rowHeight = anchor ? Math.max(24, anchor.getBoundingClientRect().height) : 96;
    window.scrollBy(0, (index - (index > last ? last : first)) * rowHeight * 0.9);
    await frame();
  }
  return false;
}

/** In the page: from now on every key press records the time from the event to the next painted frame. */
export function recordKeyToPaint() {
  const samples = [];
  globalThis.__benchKeySamples = samples;
  document.addEventListener(
    "keydown",
    (e) => {
      const at = e.timeStamp;
      requestAnimationFrame(() => setTimeout(() => samples.push(performance.now() - at), 0));
    },
    true,
  );
  return true;
}

export function keySamples() {
  return globalThis.__benchKeySamples ?? [];
}

/**
 * In the page: scrolls the window down at `pxPerSec` for `ms` and answers the frames shown per
 * second. A frame callback can come sooner than the display's interval (a task between two frames
 * asks for a rendering update of its own), but the display shows one frame per interval, so each
 * frame counts for at least one interval of a 60 Hz display: a page cannot pass its baseline on
 * frames nobody sees.
 */
async function scrollFrameRate({ pxPerSec, ms }) {
  const DISPLAY_INTERVAL_MS = 1000 / 60;
  window.scrollTo(0, 0);
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  return new Promise((resolve) => {
    let frames = 0;
    let shownMs = 0;
    let first;
    let last;
    const step = (t) => {
      if (first === undefined) first = t;
      else shownMs += Math.max(DISPLAY_INTERVAL_MS, t - last);
      last = t;
      frames += 1;
      const elapsed = t - first;
      window.scrollTo(0, (pxPerSec * elapsed) / 1000);
      if (elapsed >= ms) resolve({ fps: ((frames - 1) * 1000) / shownMs, frames, scrolledTo: window.scrollY });
      else requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
}

/** In the page: replaces the document by `rows` plain rows of `wordsPerRow` words (the scroll baseline). */
function showPlainRows({ rows, wordsPerRow }) {
  const text = (r) => Array.from({ length: wordsPerRow }, (_, k) => `word${(r * wordsPerRow + k) % 97}`).join(" ");
  const body = Array.from({ length: rows }, (_, r) => `<div style="padding:4px 8px;margin-top:12px"><b>SPEAKER_0${r % 4}</b> ${text(r)}</div>`).join("");
  document.open();
  document.write(`<!doctype html><html><body style="background:#111827;color:#e5e7eb;font:16px sans-serif">${body}</body></html>`);
  document.close();
  return document.body.children.length;
}

/**
 * Frame rates of `rounds` scrolls of the transcript at `path`, each on the page opened anew, then
 * of as many over plain rows of its size: a single 4 s scroll moves by a tenth or more with the
 * machine's load, on either side. `evaluate(fn, arg)` runs an in-page function of this file;
 * `threadMs()`, where the bench can read it, answers the page's main thread's CPU time so far, and
 * each round then also gives that time per frame (which a fast machine's frame rate hides).
 */
export async function scrollRates(evaluate, { path, rounds, scroll, plain, threadMs }) {
  const scrollOnce = async (side) => {
    const before = threadMs?.();
    const { fps, frames } = await evaluate(scrollFrameRate, scroll);
    side.fps.push(fps);
    if (threadMs) side.frameMs.push((threadMs() - before) / frames);
  };
  const editor = { fps: [], frameMs: [] };
  for (let r = 0; r < rounds; r++) {
    await evaluate(openToFirstRowMs, path);
    await new Promise((resolve) => setTimeout(resolve, 500));
    await scrollOnce(editor);
  }
  await evaluate(showPlainRows, plain);
  const plainRows = { fps: [], frameMs: [] };
  for (let r = 0; r < rounds; r++) await scrollOnce(plainRows);
  return { fpsEditor: editor.fps, fpsPlain: plainRows.fps, frameMsEditor: editor.frameMs, frameMsPlain: plainRows.frameMs };
}

/** Median and 95th percentile of a list of milliseconds. */
function percentiles(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * (sorted.length - 1) + 0.5))];
  return { median: at(0.5), p95: at(0.95) };
}

export const median = (values) => percentiles(values).median;

/** The one report of both runs: figures (medians of the scroll rounds, each round listed), ratios and the targets they are held to. */
export function report(where, { openSmall, openLarge, keysSmall, keysLarge, fpsEditor, fpsPlain, frameMsEditor, frameMsPlain }) {
  const ks = percentiles(keysSmall);
  const kl = percentiles(keysLarge);
  const ratio = (a, b) => (a / b).toFixed(2);
  const rounds = (values, unit) => `${median(values).toFixed(1)} ${unit} (${values.map((f) => f.toFixed(1)).join(", ")})`;
  const lines = [
    `[bench] ${where}: open to first painted row 300 words ${openSmall.toFixed(0)} ms, 30,000 words ${openLarge.toFixed(0)} ms; ratio ${ratio(openLarge, openSmall)}x (target <= 3)`,
    `[bench] ${where}: keystroke to paint 300 words median ${ks.median.toFixed(1)} ms p95 ${ks.p95.toFixed(1)} ms, 30,000 words median ${kl.median.toFixed(1)} ms p95 ${kl.p95.toFixed(1)} ms; ratios median ${ratio(kl.median, ks.median)}x p95 ${ratio(kl.p95, ks.p95)}x (target <= 1.5)`,
    `[bench] ${where}: scripted scroll 30,000 words ${rounds(fpsEditor, "fps")}, plain rows ${rounds(fpsPlain, "fps")}; ratio of medians ${ratio(median(fpsEditor), median(fpsPlain))}x (target >= 0.8)`,
  ];
  if (frameMsEditor.length && frameMsPlain.length)
    lines.push(
      `[bench] ${where}: page main thread per scrolled frame 30,000 words ${rounds(frameMsEditor, "ms")}, plain rows ${rounds(frameMsPlain, "ms")}; ratio of medians ${ratio(median(frameMsEditor), median(frameMsPlain))}x (no target)`,
    );
  for (const line of lines) console.log(line);
  return lines;
}
