// The editor in headless Chromium over the built pages, with the fake bridge, against baselines
// of the same run: opening a 30,000-word transcript to its first painted row against a 300-word
// one, keystroke-to-paint in a segment in its middle against the same in the 300-word one, and a
// scripted and a wheel-like scroll through it against the same scrolls over a page of plain rows
// (frame rates and the wheel's worst frames; the browser's CPU time is not read here).
// Run by hand from ui/ after `npm run build`: `node bench/editorPage.bench.mjs`.
import { EDITOR_OPEN_REPLIES, START_REPLIES, startBrowser, WAIT_MS } from "../browser/harness.mjs";
import { benchWords, bringBlockIntoView, keySamples, median, openToFirstRowMs, recordKeyToPaint, report, scrollRates } from "./editorBench.mjs";

const SIZES = { small: 300, large: 30_000 };
const OPEN_ROUNDS = 5;
const KEYS = 40;
const KEY_GAP_MS = 80;
const SCROLL = { pxPerSec: 3000, ms: 4000 };
const WHEEL = { notches: 16, pauseMs: 250 };
const SCROLL_ROUNDS = 3;

function row(id, count) {
  const words = benchWords(count);
  return { id, filename: "hearing.mp3", status: "COMPLETED", createdAt: "2026-01-01T00:00:00Z", duration: count * 0.4, rawJson: JSON.stringify(words) };
}

const replies = {
  ...START_REPLIES,
  ...EDITOR_OPEN_REPLIES,
  update_transcript_data: { ok: true, value: null },
  update_transcript_edit_history: { ok: true, value: null },
  $transcripts: { small: row("small", SIZES.small), large: row("large", SIZES.large) },
};

/** Opens the editor of `id` in the page, edits the block in the middle and types KEYS letters into it. */
async function keyToPaint(page, id) {
  await page.evaluate(openToFirstRowMs, `/zevuzoreduz/${id}`);
  const middle = Math.floor(SIZES[id] / 12 / 2);
  if (!(await page.evaluate(bringBlockIntoView, middle))) throw new Error(`block ${middle} never came into view`);
  const block = page.locator(`[data-proofreader-block-index="${middle}"]`);
  await block.locator("[data-proofreader-word-idx]").nth(5).dblclick();
  await page.locator(`[data-proofreader-block-index="${middle}"][data-proofreader-editing="true"]`).waitFor({ timeout: WAIT_MS });
  await page.waitForFunction((i) => document.activeElement?.closest(`[data-proofreader-block-index="${i}"]`) && document.activeElement.isContentEditable, middle, { timeout: WAIT_MS });
  await page.keyboard.press("End");
  await page.evaluate(recordKeyToPaint);
  for (let k = 0; k < KEYS; k++) {
    await page.keyboard.press(k % 6 === 5 ? "Space" : "x");
    await page.waitForTimeout(KEY_GAP_MS);
  }
  await page.waitForTimeout(300);
  const samples = await page.evaluate(keySamples);
  await page.keyboard.press("Escape");
  return samples;
}

const browser = await startBrowser();
try {
  const { page } = await browser.openPage("/", replies);
  await page.locator("[data-app-navbar]").waitFor({ timeout: WAIT_MS });
  const opens = { small: [], large: [] };
  // one warm-up open each, then the rounds in turn
  for (let r = 0; r <= OPEN_ROUNDS; r++)
    for (const id of ["small", "large"]) {
      const ms = await page.evaluate(openToFirstRowMs, `/zevuzoreduz/${id}`);
      if (r > 0) opens[id].push(ms);
    }
  const keysSmall = await keyToPaint(page, "small");
  const keysLarge = await keyToPaint(page, "large");

  // the same scroll over the 30,000-word transcript and over plain rows of its size
  const evaluate = (fn, arg) => page.evaluate(fn, arg);
  const scrolls = await scrollRates(evaluate, { path: "/zevuzoreduz/large", rounds: SCROLL_ROUNDS, scroll: SCROLL, wheel: WHEEL, plain: { rows: SIZES.large / 12, wordsPerRow: 12 } });
  await page.close();
  report("chromium", { openSmall: median(opens.small), openLarge: median(opens.large), keysSmall, keysLarge, ...scrolls });
} finally {
  await browser.stop();
}
