// Headless Chromium over the built pages, served by the shell's rules, with the fake bridge.
import { readFileSync } from "node:fs";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import assert from "node:assert/strict";
import { after, before } from "node:test";
import { chromium } from "playwright-core";
import { installFakeBridge } from "../testing/fakeBridge.mjs";
import { serveDist } from "./serveDist.mjs";

const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), "..");
export const screenshotDir = process.env.SCREENSHOT_DIR ?? join(uiDir, "test-results");
// The bound of every wait for a state: generous, since the tier runs several files' browsers side by
// side (each with pages of its own at once) and a wait ends as soon as its state shows.
export const WAIT_MS = 60_000;
/** Where the core's loopback file server serves local files. */
const FILE_SERVER_URL = "http://127.0.0.1:17620/files";

// Without the background-networking flags Chromium keeps dialling out, and this machine has no
// network beyond the loopback.
const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/** Replies every page start needs: no golden run, nothing handed over on the command line. */
export const START_REPLIES = {
  get_golden_launch_config: { ok: true, value: null },
  take_pending_tavik_open_paths: { ok: true, value: [] },
  take_pending_trm_open_paths: { ok: true, value: [] },
  menu_set_item_enabled: { ok: true, value: null },
  probe_speech_vad: { ok: true, value: true },
  get_all_zevuzoreduz_summary_light: { ok: true, value: [] },
  get_all_zevuzoreduz_summary: { ok: true, value: [] },
  get_setting: { ok: true, value: null },
  save_setting: { ok: true, value: null },
  get_home_directory: { ok: true, value: "/home/u" },
  list_directory_entries: { ok: true, value: [] },
  merrow_get_api_key: { ok: true, value: null },
};

/** What opening a completed transcript in the editor asks besides the row: no chunks, flat peaks, no activity. */
export const EDITOR_OPEN_REPLIES = {
  get_transcript_heavy_blobs: { ok: true, value: {} },
  get_audio_chunks: { ok: true, value: [] },
  get_waveform_peaks: { ok: true, value: { bins: 10, duration: 30, min: Array(10).fill(-0.5), max: Array(10).fill(0.5) } },
  ensure_tavik_document: { ok: true, value: null },
  schedule_tavik_document_sync: { ok: true, value: null },
  update_transcript_review_metadata: { ok: true, value: null },
  update_transcript_duration: { ok: true, value: null },
  update_transcript_activity_analysis: { ok: true, value: null },
  scan_speech_activity: { ok: true, value: { speech_segments: [], silence_periods: [], activity_intervals: [], first_speech_start: 0.5, method: "earshot" } },
};

/**
 * An init script: the page's wall clock (Date.now) stands still at the moment the page starts,
 * while its timers and frames run on. For rules that count milliseconds between two requests,
 * which a loaded machine would otherwise stretch.
 */
export function holdWallClock() {
  const now = Date.now();
  Date.now = () => now;
}

/** In the page, before it runs: the editing tour was completed before, or (`false`) never. */
function markEditTourCompleted(completed = true) {
  const key = "tavik-desktop-proofreader-edit-tour-v1-completed";
  if (completed) localStorage.setItem(key, "1");
  else localStorage.removeItem(key);
}

/**
 * The transcripts a page's replies hold (rows of `$transcripts` and the row answers), whose
 * opening-anchor greeting counts as done, as for a user who skipped it: the panel covers the page.
 * Replies with `$openingAnchors: true` leave it to greet.
 */
function greetedTranscriptIds(replies) {
  if (!replies || replies.$openingAnchors) return [];
  const rowIds = ["get_transcript_for_editor", "get_transcript"].map((name) => replies[name]?.value?.id);
  return [...new Set([...Object.keys(replies.$transcripts ?? {}), ...rowIds].filter((id) => typeof id === "string"))];
}

function markOpeningSetupDone(ids) {
  for (const id of ids) {
    localStorage.setItem(`tavik_opening_anchor_${id}`, "1");
    localStorage.setItem(`tavik_gate_ch_${id}`, "1");
  }
}

/** The pages of one browser share their storage: each opens its transcripts without an earlier page's kept drift-check answer. */
function forgetKeptDriftAnswers() {
  for (const key of Object.keys(localStorage)) if (key.startsWith("tavik_alignment_drift_answer_")) localStorage.removeItem(key);
}

/**
 * Serves `root` (the built interface unless given) to a fresh headless Chromium. The loopback
 * file server answers with the 5 s sample, or with `audio` ({ body, contentType }) when given.
 */
export async function startBrowser(root = join(uiDir, "dist"), { audio } = {}) {
  const server = await serveDist(root);
  const profileDir = await mkdtemp(join(tmpdir(), "tavik-chromium-"));
  const context = await chromium.launchPersistentContext(profileDir, {
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 1200, height: 800 },
  });
  // Clicks, fills and navigations wait for their element as long as any other wait.
  context.setDefaultTimeout(WAIT_MS);
  context.setDefaultNavigationTimeout(WAIT_MS);
  // The pages must never reach past the loopback server.
  await context.route(
    (url) => !url.href.startsWith(server.url),
    (route) => route.abort(),
  );
  // The core's loopback file server answers every local path with the test audio (routes
  // registered later are tried first).
  const testAudio = audio ?? { body: await readFile(join(uiDir, "public", "proofreader-sample.mp3")), contentType: "audio/mpeg" };
  await context.route(
    (url) => url.href.startsWith(FILE_SERVER_URL),
    (route) => route.fulfill({ status: 200, contentType: testAudio.contentType, headers: { "Access-Control-Allow-Origin": "*" }, body: testAudio.body }),
  );

  /**
   * Opens a path in a fresh page, with the fake bridge when replies are given, after an optional
   * init script. The editing tour counts as completed (it would stand over the rows) unless
   * `editTour` is set; the pages of one browser share their storage, so such a page must not run
   * beside others.
   */
  async function openPage(path, replies, { init, editTour = false } = {}) {
    const page = await context.newPage();
    if (init) await page.addInitScript(init);
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    page.on("requestfailed", (request) => errors.push(`request failed: ${request.url()}`));
    await page.addInitScript(markEditTourCompleted, !editTour);
    if (replies) await page.addInitScript(installFakeBridge, replies);
    await page.addInitScript(markOpeningSetupDone, greetedTranscriptIds(replies));
    await page.addInitScript(forgetKeptDriftAnswers);
    const response = await page.goto(server.url + path);
    assert.equal(response?.status(), 200);
    return { page, errors, pathOf: () => new URL(page.url()).pathname };
  }

  async function stop() {
    await context.close();
    await server.close();
    await rm(profileDir, { recursive: true, force: true });
  }
  return { server, context, openPage, stop };
}

/** A silent mono 16-bit WAV of `seconds` at 8 kHz, for checks that play longer than the sample. */
export function silentWav(seconds) {
  const rate = 8000;
  const data = Math.round(seconds * rate) * 2;
  const wav = Buffer.alloc(44 + data);
  wav.write("RIFF", 0);
  wav.writeUInt32LE(36 + data, 4);
  wav.write("WAVEfmt ", 8);
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20);
  wav.writeUInt16LE(1, 22);
  wav.writeUInt32LE(rate, 24);
  wav.writeUInt32LE(rate * 2, 28);
  wav.writeUInt16LE(2, 32);
  wav.writeUInt16LE(16, 34);
  wav.write("data", 36);
  wav.writeUInt32LE(data, 40);
  return { body: wav, contentType: "audio/wav" };
}

/** The calls the fake bridge recorded, by command name. */
export function fakeCalls(page, name) {
  return page.evaluate((n) => globalThis.__tavikFakeBridge.calls.filter((c) => c.name === n), name);
}

export function emitCoreEvent(page, event, payload) {
  return page.evaluate(([e, p]) => globalThis.__tavikFakeBridge.emit(e, p), [event, payload]);
}

/** One browser for a test file: started (with `startBrowser`'s arguments) before its tests, stopped after them. */
export function useSharedBrowser(...startArgs) {
  const shared = { browser: undefined };
  before(async () => {
    shared.browser = await startBrowser(...startArgs);
  });
  after(async () => {
    await shared.browser?.stop();
  });
  return shared;
}

let sampleAudio;

/**
 * A recording as a file server with byte ranges answers it (the element can seek in it): the test
 * recording, or `audio` ({ body, contentType }) when given.
 */
export function rangeReply(range, audio) {
  sampleAudio ??= readFileSync(join(uiDir, "public", "proofreader-sample.mp3"));
  const body = audio?.body ?? sampleAudio;
  const headers = { "Access-Control-Allow-Origin": "*", "Accept-Ranges": "bytes", "Content-Type": audio?.contentType ?? "audio/mpeg" };
  const match = /^bytes=(\d+)-(\d*)$/.exec(range ?? "");
  if (!match) return { status: 200, headers, body };
  const first = Number(match[1]);
  const last = match[2] ? Math.min(Number(match[2]), body.length - 1) : body.length - 1;
  return { status: 206, headers: { ...headers, "Content-Range": `bytes ${first}-${last}/${body.length}` }, body: body.subarray(first, last + 1) };
}

/** Runs a test body on a fresh page (`options` as for `openPage`); the page must end without script errors. */
export async function withPageOn(browser, path, replies, body, options) {
  const opened = await browser.openPage(path, replies, options);
  try {
    await body(opened);
    assert.deepEqual(opened.errors, []);
  } finally {
    await opened.page.close();
  }
}

/** Runs a test body on the editor page of transcript `id`, once that page is there. */
export const withEditor = (browser, id, replies, body) =>
  withPageOn(browser, `/zevuzoreduz/${id}`, replies, async (opened) => {
    await opened.page.locator(`[data-editor-page="${id}"]`).waitFor({ timeout: WAIT_MS });
    await body(opened);
  });

/**
 * Resolves once the page has drawn `frames` more frames. What an input, an event or a commit
 * changes on the page, and what an effect of that commit starts, is drawn by then: a check that
 * something did not appear waits for this, not for a time.
 */
export const afterFrames = (page, frames = 2) =>
  page.evaluate((left) => new Promise((resolve) => {
    const step = () => (--left <= 0 ? resolve() : requestAnimationFrame(step));
    requestAnimationFrame(step);
  }), frames);

/** How many times the page has called the bridge command `name`. */
export const callCount = (page, name) => page.evaluate((n) => globalThis.__tavikFakeBridge.calls.filter((c) => c.name === n).length, name);

/** Waits until the page has called the bridge command `name` at least `count` times. */
export const waitForCall = (page, name, count = 1) =>
  page.waitForFunction(([n, c]) => globalThis.__tavikFakeBridge.calls.filter((x) => x.name === n).length >= c, [name, count], { timeout: WAIT_MS });

/** Waits until the fake bridge has answered the page's call of `name` at least `count` times. */
export const waitForReply = (page, name, count = 1) =>
  page.waitForFunction(([n, c]) => globalThis.__tavikFakeBridge.calls.filter((x) => x.name === n && x.answeredAt !== undefined).length >= c, [name, count], { timeout: WAIT_MS });

/**
 * Runs a test body on a fresh page whose clock stands still at `time` (the test moves it), with
 * the fake bridge and then any further init scripts ([function, argument] pairs); the body starts
 * once the navigation bar is there. The clock belongs to the browser context: such pages must not
 * run side by side.
 */
export async function withPausedClockPage(browser, path, replies, body, { time, initScripts = [] }) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  try {
    await page.clock.install({ time: new Date(time) });
    await page.clock.pauseAt(new Date(new Date(time).getTime() + 1000));
    await page.addInitScript(markEditTourCompleted);
    await page.addInitScript(installFakeBridge, replies);
    await page.addInitScript(markOpeningSetupDone, greetedTranscriptIds(replies));
    await page.addInitScript(forgetKeptDriftAnswers);
    for (const [script, arg] of initScripts) await page.addInitScript(script, arg);
    await page.goto(`${browser.server.url}${path}`);
    await page.locator("[data-app-navbar]").waitFor({ timeout: WAIT_MS });
    await body(page);
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }
}

/** Opens a section of the editor's tools sidebar; the pages of one browser share its stored layout, so it may be open already. */
export async function openToolsSection(page, id) {
  const section = page.locator(`[data-proofreader-tools-section="${id}"]`);
  await section.waitFor({ timeout: WAIT_MS });
  if ((await section.getAttribute("data-open")) === "false") await section.locator("[data-tools-section-header]").click();
  await page.locator(`[data-proofreader-tools-section="${id}"][data-open="true"]`).waitFor({ timeout: WAIT_MS });
}

/** A document selection from the word element of global index `first` to that of `last`, as a drag over them makes. */
export async function selectWordElements(page, first, last) {
  await page.locator(`[data-proofreader-global-word-idx="${last}"]`).waitFor({ timeout: WAIT_MS });
  await page.evaluate(([a, b]) => {
    const range = document.createRange();
    range.setStartBefore(document.querySelector(`[data-proofreader-global-word-idx="${a}"]`));
    range.setEndAfter(document.querySelector(`[data-proofreader-global-word-idx="${b}"]`));
    getSelection().removeAllRanges();
    getSelection().addRange(range);
  }, [first, last]);
}

/** The words the transcript view shows, in order (every row of a short transcript is mounted). */
export const SHOWN_WORDS = "[data-proofreader-global-word-idx]";
export function shownWords(page) {
  return page.evaluate((css) => [...document.querySelectorAll(css)].map((e) => e.textContent.trim()), SHOWN_WORDS);
}

/** In the page: reports each page notice's text once, as it appears. */
function reportNotices() {
  const seen = new Set();
  const look = () => {
    for (const el of document.querySelectorAll("[data-page-notice]")) {
      const id = el.getAttribute("data-notice-id");
      if (seen.has(id)) continue;
      seen.add(id);
      void globalThis.__tavikNoticeShown?.(el.querySelector("p")?.textContent ?? "");
    }
  };
  new MutationObserver(look).observe(document, { childList: true, subtree: true });
  look();
}

/** Pushes the text of every page notice `page` shows from now on into `into`. */
export async function collectNotices(page, into) {
  await page.exposeFunction("__tavikNoticeShown", (text) => into.push(text));
  await page.addInitScript(reportNotices);
  if (page.url().startsWith("http")) await page.evaluate(reportNotices);
}

/** In the page: reports each of the page's own questions once, as it appears. */
function reportQuestions() {
  const seen = new WeakSet();
  const look = () => {
    for (const el of document.querySelectorAll("[data-ask-dialog]")) {
      if (seen.has(el)) continue;
      seen.add(el);
      const input = el.querySelector("input");
      void globalThis.__tavikQuestionShown?.({
        kind: el.getAttribute("data-ask-dialog"),
        message: el.querySelector('[role="dialog"] > p')?.textContent ?? "",
        path: el.querySelector("[data-ask-dialog-path]")?.textContent ?? null,
        defaultValue: input ? input.value : null,
        confirmLabel: el.querySelector("[data-ask-confirm]")?.textContent ?? "",
      });
    }
  };
  new MutationObserver(look).observe(document, { childList: true, subtree: true });
  look();
}

/**
 * Answers the page's own questions (its in-page dialogs) as a user would, each as it appears:
 * `answer(question)` (kind, message, path, defaultValue, confirmLabel) returns true for the named
 * action, false for Cancel, the text to enter first, or `{ key }` for a key to press instead.
 */
export async function answerQuestions(page, answer) {
  await page.exposeFunction("__tavikQuestionShown", async (question) => {
    const reply = await answer(question);
    const dialog = page.locator("[data-ask-dialog]");
    if (reply?.key) return page.keyboard.press(reply.key);
    if (typeof reply === "string") await dialog.locator("input").fill(reply);
    await dialog.locator(reply === false ? "[data-ask-cancel]" : "[data-ask-confirm]").click();
  });
  await page.addInitScript(reportQuestions);
  if (page.url().startsWith("http")) await page.evaluate(reportQuestions);
}
