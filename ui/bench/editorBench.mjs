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
 * In the page: scrolls the window down at `pxPerSec` for `ms`, moving on every frame, and answers
 * the frames shown per second and the milliseconds scrolled. A frame callback can come sooner than
 * the display's interval (a task between two frames asks for a rendering update of its own), but
 * the display shows one frame per interval, so each frame counts for at least one interval of a
 * 60 Hz display: a page cannot pass its baseline on frames nobody sees.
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
      if (elapsed >= ms) resolve({ fps: ((frames - 1) * 1000) / shownMs, frames, scrolledMs: elapsed });
      else requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
}

/**
 * In the page: scrolls the way a mouse wheel does, `notches` steps of 100 to 150 px, each followed
 * by `pauseMs` at rest, in which the work a page defers until a scroll settles runs. Answers the
 * longest time between two frames, the frames that took over 33 ms (two intervals of a 60 Hz
 * display: a visible stutter) and the milliseconds scrolled.
 */
async function wheelScroll({ notches, pauseMs }) {
  window.scrollTo(0, 0);
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const gaps = [];
  let last;
  let running = true;
  const tick = (t) => {
    if (last !== undefined) gaps.push(t - last);
    last = t;
    if (running) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  const started = performance.now();
  for (let n = 0; n < notches; n++) {
    window.scrollBy({ top: 100 + ((n * 37) % 51), behavior: "smooth" });
    await new Promise((r) => setTimeout(r, pauseMs));
  }
  running = false;
  return { worstFrameMs: Math.max(0, ...gaps), slowFrames: gaps.filter((g) => g > 33).length, scrolledMs: performance.now() - started };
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
 * In the page: replaces the document by a copy of the editor's page as it stands, without its
 * script: its panels in place and its mounted rows, in flow, `copies` times over, so the window
 * scrolls as far as over the live list. What scrolling this copy costs is what the page's panels
 * and rows cost the web view to draw, before any of the editor's own work.
 */
function showEditorCopy({ copies }) {
  const page = document.documentElement.cloneNode(true);
  for (const script of page.querySelectorAll("script")) script.remove();
  const list = page.querySelector("[data-proofreader-virtual-rows]");
  const rows = [...list.children].sort((a, b) => Number(a.dataset.index) - Number(b.dataset.index));
  for (const row of rows) {
    row.style.position = "static";
    row.style.transform = "";
  }
  list.style.height = "auto";
  list.replaceChildren(...Array.from({ length: copies }, () => rows.map((row) => row.cloneNode(true))).flat());
  document.open();
  document.write(`<!doctype html>${page.outerHTML}`);
  document.close();
  return document.querySelectorAll("[data-proofreader-block-index]").length;
}

// the mounted rows of the copy, this many times over: a window or two of rows each time, the copy is
// taller than the scripted scroll goes
const EDITOR_COPIES = 20;
const REST_WINDOW_MS = 500;
const REST_CPU_SHARE = 0.1;
const REST_LONGEST_MS = 20_000;

/**
 * Resolves once the CPU time `cpuMs()` answers grows by under a tenth of a core over half a second,
 * or after 20 s, when the page has kept busy the whole time (the round then measures it as it is).
 */
async function untilAtRest(cpuMs) {
  const started = Date.now();
  for (;;) {
    const before = cpuMs();
    await new Promise((resolve) => setTimeout(resolve, REST_WINDOW_MS));
    if (cpuMs() - before < REST_WINDOW_MS * REST_CPU_SHARE || Date.now() - started > REST_LONGEST_MS) return;
  }
}

/**
 * `rounds` scrolls of the transcript at `path` of each kind, the scripted one (moving on every
 * frame) and the wheel-like one, each on the page opened anew, then as many scripted ones over a
 * copy of that page without its script, and both kinds over plain rows of its size: a single 4 s
 * scroll moves by a tenth or more with the machine's load, on either side.
 * `evaluate(fn, arg)` runs an in-page function of this file; `cpuMs()`, where the bench can read
 * it, answers the web process's CPU time so far (every thread of it), and each round then also
 * gives that time per second scrolled (a frame rate that a fast machine holds at the display's on
 * both sides hides it, the ratio of the two sides' CPU time does not) and, for the scripted scroll,
 * per frame drawn (a side that keeps a core busy draws fewer frames instead of spending more time).
 */
export async function scrollRates(evaluate, { path, rounds, scroll, wheel, plain, cpuMs }) {
  // the scrolls start from a page at rest, so the work an open leaves behind (the near rows' live
  // editors, the waveform, the audio's loading: seconds of CPU on a 30,000-word transcript) is not
  // counted as the scroll's; without a CPU reading, half a second after the open stands for it
  const settled = cpuMs ? () => untilAtRest(cpuMs) : () => new Promise((resolve) => setTimeout(resolve, 500));
  const perSecond = async (fn, arg, cpu, perFrame) => {
    const before = cpuMs?.();
    const result = await evaluate(fn, arg);
    if (cpuMs) {
      const spent = cpuMs() - before;
      cpu.push((spent * 1000) / result.scrolledMs);
      perFrame?.push(spent / result.frames);
    }
    return result;
  };
  const side = () => ({ fps: [], cpu: [], cpuPerFrame: [], wheelCpu: [], worstFrameMs: [], slowFrames: [] });
  const measure = async (into, { reopen, wheelToo = true }) => {
    for (let r = 0; r < rounds; r++) {
      await reopen();
      await settled();
      into.fps.push((await perSecond(scrollFrameRate, scroll, into.cpu, into.cpuPerFrame)).fps);
    }
    for (let r = 0; r < rounds && wheelToo; r++) {
      await reopen();
      await settled();
      const { worstFrameMs, slowFrames } = await perSecond(wheelScroll, wheel, into.wheelCpu);
      into.worstFrameMs.push(worstFrameMs);
      into.slowFrames.push(slowFrames);
    }
  };
  const editor = side();
  await measure(editor, {
    reopen: () => evaluate(openToFirstRowMs, path),
  });
  // the copy replaces the application's document: it is made once, from the page opened anew
  await evaluate(openToFirstRowMs, path);
  await settled();
  await evaluate(showEditorCopy, { copies: EDITOR_COPIES });
  const editorCopy = side();
  await measure(editorCopy, { reopen: async () => {}, wheelToo: false });
  await evaluate(showPlainRows, plain);
  const plainRows = side();
  await measure(plainRows, { reopen: async () => {} });
  return { editor, editorCopy, plainRows };
}

/** Median and 95th percentile of a list of milliseconds. */
function percentiles(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * (sorted.length - 1) + 0.5))];
  return { median: at(0.5), p95: at(0.95) };
}

export const median = (values) => percentiles(values).median;

/**
 * The one report of both runs: figures (medians of the scroll rounds, each round listed), ratios
 * and the targets they are held to. The ratios compare two sides measured in the same run, so they
 * hold on a slower machine too; the milliseconds of the wheel's frames are this machine's.
 */
export function report(where, { openSmall, openLarge, keysSmall, keysLarge, editor, editorCopy, plainRows }) {
  const ks = percentiles(keysSmall);
  const kl = percentiles(keysLarge);
  const ratio = (a, b) => (a / b).toFixed(2);
  const rounds = (values, unit, digits = 1) => `${median(values).toFixed(digits)}${unit ? ` ${unit}` : ""} (${values.map((f) => f.toFixed(digits)).join(", ")})`;
  const lines = [
    `[bench] ${where}: open to first painted row 300 words ${openSmall.toFixed(0)} ms, 30,000 words ${openLarge.toFixed(0)} ms; ratio ${ratio(openLarge, openSmall)}x (target <= 3)`,
    `[bench] ${where}: keystroke to paint 300 words median ${ks.median.toFixed(1)} ms p95 ${ks.p95.toFixed(1)} ms, 30,000 words median ${kl.median.toFixed(1)} ms p95 ${kl.p95.toFixed(1)} ms; ratios median ${ratio(kl.median, ks.median)}x p95 ${ratio(kl.p95, ks.p95)}x (target <= 1.5)`,
  ];
  if (editor.cpu.length && plainRows.cpu.length)
    lines.push(
      `[bench] ${where}: web process CPU per second of scripted scroll 30,000 words ${rounds(editor.cpu, "ms/s", 0)}, plain rows ${rounds(plainRows.cpu, "ms/s", 0)}; ratio of medians ${ratio(median(editor.cpu), median(plainRows.cpu))}x (target <= 1.5)`,
      `[bench] ${where}: web process CPU per frame of scripted scroll 30,000 words ${rounds(editor.cpuPerFrame, "ms")}, plain rows ${rounds(plainRows.cpuPerFrame, "ms")}; ratio of medians ${ratio(median(editor.cpuPerFrame), median(plainRows.cpuPerFrame))}x (no target: where one side keeps a core busy, its CPU per second can rise no further and reads low, its frames do not)`,
      `[bench] ${where}: web process CPU per frame of scripted scroll over a copy of the editor's page without its script ${rounds(editorCopy.cpuPerFrame, "ms")}, ${rounds(editorCopy.cpu, "ms/s", 0)}; ratios of medians to plain rows ${ratio(median(editorCopy.cpuPerFrame), median(plainRows.cpuPerFrame))}x per frame, ${ratio(median(editorCopy.cpu), median(plainRows.cpu))}x per second (no target: what the page's panels and rows cost the web view to draw, before any of the editor's own work)`,
      `[bench] ${where}: web process CPU per second of wheel scroll 30,000 words ${rounds(editor.wheelCpu, "ms/s", 0)}, plain rows ${rounds(plainRows.wheelCpu, "ms/s", 0)}; ratio of medians ${ratio(median(editor.wheelCpu), median(plainRows.wheelCpu))}x (no target)`,
    );
  lines.push(
    `[bench] ${where}: wheel scroll (notches of 100-150 px, 250 ms apart) worst frame 30,000 words ${rounds(editor.worstFrameMs, "ms")}, plain rows ${rounds(plainRows.worstFrameMs, "ms")}; frames over 33 ms 30,000 words ${rounds(editor.slowFrames, "", 0)}, plain rows ${rounds(plainRows.slowFrames, "", 0)} (no target: this machine's milliseconds)`,
    `[bench] ${where}: scripted scroll frame rate 30,000 words ${rounds(editor.fps, "fps")}, plain rows ${rounds(plainRows.fps, "fps")}; ratio of medians ${ratio(median(editor.fps), median(plainRows.fps))}x (no target: a fast machine holds both at the display's rate)`,
  );
  for (const line of lines) console.log(line);
  return lines;
}
