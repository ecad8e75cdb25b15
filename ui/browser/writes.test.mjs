// The editor's writes of one transcript row against a fake bridge that answers as the core does
// (the editor row without its heavy columns, those in their own reply, writes that take time):
// typing that a reload must not take back, review writes that overlap, and the heavy columns a
// reload does not carry.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { afterFrames, callCount, emitCoreEvent, fakeCalls, openToolsSection, START_REPLIES, useSharedBrowser, WAIT_MS, waitForCall, waitForReply, withEditor, withPageOn } from "./harness.mjs";

const shared = useSharedBrowser();
const ok = (value = null, delayMs = 0) => ({ ok: true, value, delayMs });
const words = JSON.stringify([
  { start: 0.5, end: 0.9, word: "Good", speaker: "A" },
  { start: 1, end: 1.4, word: "morning", speaker: "A" },
]);

/** Every heavy column, in the order the page lists those it holds. */
const HEAVY = ["channelPeaksJson", "channelVolumeData", "overtalkRegions", "usageEvents", "timingEventsJson"];
/** A two-channel row with every heavy column stored. */
function heavyRow() {
  const peaks = { bins: 10, duration: 30, min: Array(10).fill(-0.4), max: Array(10).fill(0.4) };
  return {
    channelFiles: JSON.stringify({ allMixPath: "/rec/mix.mp3", channelPaths: ["/rec/c0.mp3", "/rec/c1.mp3"] }),
    channelPeaksJson: JSON.stringify({ 0: peaks, 1: peaks }),
    channelVolumeData: JSON.stringify([{ channel: 0, rms: [0.2, 0.3] }]),
    overtalkRegions: JSON.stringify([{ start: 1, end: 2, channels: [0, 1] }]),
    usageEvents: JSON.stringify([{ kind: "asr", seconds: 30 }]),
    timingEventsJson: JSON.stringify([{ name: "recipe.provenance", at: "2026-01-01T00:00:00Z" }]),
  };
}

/** An editor open of the stateful transcript "t1" (`row` joins it); `more` replaces replies. */
function editorReplies(row = {}, more = {}) {
  return {
    ...START_REPLIES,
    $transcripts: { t1: { id: "t1", filename: "hearing.mp3", status: "COMPLETED", rawJson: words, fileUrl: "/rec/hearing.mp3", duration: 30, ...row } },
    get_transcript_heavy_blobs: ok({}),
    get_audio_chunks: ok([]),
    get_waveform_peaks: ok({ bins: 10, duration: 30, min: Array(10).fill(-0.5), max: Array(10).fill(0.5) }),
    ensure_tavik_document: ok(),
    schedule_tavik_document_sync: ok(),
    update_transcript_review_metadata: ok(),
    update_transcript_duration: ok(),
    update_transcript_activity_analysis: ok(),
    scan_speech_activity: ok({ speech_segments: [{ start: 0.5, end: 1.4 }], silence_periods: [], activity_intervals: [], first_speech_start: 0.5, method: "earshot" }),
    compute_and_save_all_channel_peaks: ok({}),
    ...more,
  };
}

const storedRow = (page) => page.evaluate(() => ({ ...globalThis.__tavikFakeBridge.rows.t1 }));
const notesOf = (row) => JSON.parse(row.notesJson ?? "{}").proofreaderSummary;
const waitForStored = (page, test, arg) => page.waitForFunction(test, arg, { timeout: WAIT_MS });

async function logNotes(page) {
  await openToolsSection(page, "logNotes");
  const field = page.locator("[data-log-notes] textarea");
  await field.waitFor({ timeout: WAIT_MS });
  return field;
}

/** Edits word `g` in its segment: `letter` typed right after it, then Escape, which commits the edit. */
async function typeAtWordEnd(page, g, letter) {
  await page.locator(`[data-proofreader-global-word-idx="${g}"]`).dblclick();
  await page.waitForFunction(() => document.activeElement?.getAttribute("contenteditable") === "true", null, { timeout: WAIT_MS });
  // the double click selected the word: the arrow puts the caret at its end
  await page.keyboard.press("ArrowRight");
  await page.keyboard.type(letter);
  await page.keyboard.press("Escape");
}

describe("writes of one row", { concurrency: true }, () => {
  it("typing in Log Notes while the autosave's sync reloads the row keeps every letter, and stores them", () =>
    withEditor(shared.browser, "t1", editorReplies(), async ({ page }) => {
      const field = await logNotes(page);
      await field.pressSequentially("hello");
      await waitForStored(page, () => JSON.parse(globalThis.__tavikFakeBridge.rows.t1.notesJson ?? "{}").proofreaderSummary === "hello");
      await field.pressSequentially(" world");
      // the sync of the first autosave ends and the page reads the row, which still holds "hello";
      // its words changed too, so the page shows when it has taken the row it read
      await page.evaluate(() => {
        const row = globalThis.__tavikFakeBridge.rows.t1;
        row.rawJson = row.rawJson.replace('"morning"', '"evening"');
      });
      await emitCoreEvent(page, "tavik-document-synced", { transcriptId: "t1", path: "/rec/hearing.tavik" });
      await page.waitForFunction(() => document.querySelector('[data-proofreader-global-word-idx="1"]')?.textContent === "evening", null, { timeout: WAIT_MS });
      assert.equal(await field.inputValue(), "hello world");
      await waitForStored(page, () => JSON.parse(globalThis.__tavikFakeBridge.rows.t1.notesJson ?? "{}").proofreaderSummary === "hello world");
      assert.equal(await field.inputValue(), "hello world");
    }));

  it("a reload answered while the words' write is still being stored leaves the typed letter, on the page and then in the store", () =>
    withEditor(shared.browser, "t1", editorReplies({}, { update_transcript_data: { ok: true, value: null, heldUntil: "write" } }), async ({ page }) => {
      const shown = (g) => page.locator(`[data-proofreader-global-word-idx="${g}"]`).textContent({ timeout: WAIT_MS });
      await shown(1);
      // a sync's reload goes out and is held; the recording is renamed meanwhile, which the reload
      // carries, so the page shows when it has taken that read
      await page.evaluate(() => {
        const fake = globalThis.__tavikFakeBridge;
        fake.replies.get_transcript_for_editor = { ok: true, heldUntil: "read" };
        fake.rows.t1.filename = "renamed.mp3";
      });
      const reads = await callCount(page, "get_transcript_for_editor");
      await emitCoreEvent(page, "tavik-document-synced", { transcriptId: "t1", path: "/rec/hearing.tavik" });
      await waitForCall(page, "get_transcript_for_editor", reads + 1);
      await typeAtWordEnd(page, 1, "s");
      await waitForCall(page, "update_transcript_data");
      // the read is answered first, while the words' write is out and not yet stored
      await page.evaluate(() => globalThis.__tavikFakeBridge.release("read"));
      await page.waitForFunction(() => document.querySelector("[data-navbar-editor-header] span[title]")?.getAttribute("title") === "renamed", null, { timeout: WAIT_MS });
      assert.deepEqual(JSON.parse((await storedRow(page)).rawJson).map((w) => w.word), ["Good", "morning"], "the write is stored only with its reply");
      assert.equal(await shown(1), "mornings");
      await page.evaluate(() => globalThis.__tavikFakeBridge.release("write"));
      await waitForStored(page, () => (globalThis.__tavikFakeBridge.rows.t1.rawJson ?? "").includes('"mornings"'));
      assert.equal(await shown(1), "mornings");
    }));

  it("notes typed while a checkpoint's write takes 3 s: the notes' write keeps the checkpoint", () =>
    withEditor(shared.browser, "t1", editorReplies({ checkpointsJson: "[]" }, { update_transcript_review_metadata: ok(null, 3000) }), async ({ page }) => {
      const field = await logNotes(page);
      // the open's own review write has gone out and come back
      await waitForReply(page, "update_transcript_review_metadata");
      await page.locator("body").click({ position: { x: 5, y: 5 } });
      await page.keyboard.press("Control+k");
      await page.locator("[data-command-palette]").waitFor({ timeout: WAIT_MS });
      await page.keyboard.type("checkpoint");
      await page.locator('[data-command-id="checkpoint-add"]').click();
      await page.waitForFunction(() => globalThis.__tavikFakeBridge.calls.some((c) => c.name === "update_transcript_review_metadata" && /"id":"cp_/.test(c.args.checkpointsJson ?? "")), null, { timeout: WAIT_MS });
      await field.pressSequentially("noted");
      // the notes' write is the last: once it is stored, the checkpoint must still be there
      await waitForStored(page, () => JSON.parse(globalThis.__tavikFakeBridge.rows.t1.notesJson ?? "{}").proofreaderSummary === "noted");
      const row = await storedRow(page);
      assert.match(row.checkpointsJson, /"id":"cp_\d+_[0-9a-z]{5}"/);
      assert.equal(notesOf(row), "noted");
    }));

  it("a reload that begins while the words' write is out and answers the row from before it leaves the typed letter, on the page and in the store", () =>
    withEditor(shared.browser, "t1", editorReplies({}, { update_transcript_data: { ok: true, value: null, heldUntil: "write" } }), async ({ page }) => {
      const shown = (g) => page.locator(`[data-proofreader-global-word-idx="${g}"]`).textContent({ timeout: WAIT_MS });
      await shown(1);
      // a sync's reload goes out before the edit and is answered late, with the row as it was then
      await page.evaluate(() => (globalThis.__tavikFakeBridge.replies.get_transcript_for_editor = { ok: true, heldUntil: "read" }));
      const reads = await callCount(page, "get_transcript_for_editor");
      await emitCoreEvent(page, "tavik-document-synced", { transcriptId: "t1", path: "/rec/hearing.tavik" });
      await waitForCall(page, "get_transcript_for_editor", reads + 1);
      await typeAtWordEnd(page, 1, "s");
      await waitForCall(page, "update_transcript_data");
      // another sync's reload starts while the words' write is out: it cannot carry that write
      await emitCoreEvent(page, "tavik-document-synced", { transcriptId: "t1", path: "/rec/hearing.tavik" });
      const syncs = await callCount(page, "schedule_tavik_document_sync");
      await page.evaluate(() => globalThis.__tavikFakeBridge.release("write"));
      await waitForCall(page, "schedule_tavik_document_sync", syncs + 1);
      await page.evaluate(() => globalThis.__tavikFakeBridge.release("read"));
      // the next edit is built from the page's words: they still hold the letter typed before
      await typeAtWordEnd(page, 0, "x");
      await waitForStored(page, () => (globalThis.__tavikFakeBridge.rows.t1.rawJson ?? "").includes('"Goodx"'));
      assert.deepEqual(JSON.parse((await storedRow(page)).rawJson).map((w) => w.word), ["Goodx", "mornings"]);
      assert.equal(await shown(1), "mornings");
    }));

  it("a sync's reload leaves out the words the page holds, and reads words stored from elsewhere whole and shows them", () =>
    withEditor(shared.browser, "t1", editorReplies(), async ({ page }) => {
      const shown = (g) => page.locator(`[data-proofreader-global-word-idx="${g}"]`).textContent({ timeout: WAIT_MS });
      assert.equal(await shown(1), "morning");
      const reads = await callCount(page, "get_transcript_for_editor");
      await emitCoreEvent(page, "tavik-document-synced", { transcriptId: "t1", path: "/rec/hearing.tavik" });
      await waitForCall(page, "get_transcript_for_editor", reads + 1);
      // another window stores other words; the next sync's reload finds them changed and reads them
      await page.evaluate(() => {
        const row = globalThis.__tavikFakeBridge.rows.t1;
        row.rawJson = row.rawJson.replace('"morning"', '"evening"');
      });
      await emitCoreEvent(page, "tavik-document-synced", { transcriptId: "t1", path: "/rec/hearing.tavik" });
      await waitForCall(page, "get_transcript_for_editor", reads + 3);
      await page.waitForFunction(() => document.querySelector('[data-proofreader-global-word-idx="1"]')?.textContent === "evening", null, { timeout: WAIT_MS });
      // the first reload read no words: the page held the stored ones
      const withoutWords = (await fakeCalls(page, "get_transcript_for_editor")).slice(reads).map((call) => call.args.withoutWords === true);
      assert.deepEqual(withoutWords, [true, true, false]);
    }));

  it("a reload keeps every heavy column the page read: the peaks are not computed again", () => {
    const init = () => sessionStorage.setItem("tavik_proof_ch_peaks_paths_t1", "/rec/mix.mp3\n/rec/c0.mp3|/rec/c1.mp3");
    return withPageOn(shared.browser, "/zevuzoreduz/t1", editorReplies(heavyRow()), async ({ page }) => {
      await waitForCall(page, "get_transcript_heavy_blobs");
      await page.waitForFunction((all) => document.querySelector("[data-editor-page]")?.dataset.heavyColumns === all, HEAVY.join(" "), { timeout: WAIT_MS });
      const reads = await callCount(page, "get_transcript_for_editor");
      await emitCoreEvent(page, "tavik-document-synced", { transcriptId: "t1", path: "/rec/hearing.tavik" });
      await waitForCall(page, "get_transcript_for_editor", reads + 1);
      // a later sync's reload is applied after the first one: by then a blanked column would show
      await emitCoreEvent(page, "tavik-document-synced", { transcriptId: "t1", path: "/rec/hearing.tavik" });
      await waitForCall(page, "get_transcript_for_editor", reads + 2);
      assert.equal(await page.evaluate(() => document.querySelector("[data-editor-page]").dataset.heavyColumns), HEAVY.join(" "));
      assert.equal(await callCount(page, "compute_and_save_all_channel_peaks"), 0);
    }, { init });
  });

  it("opening with stored channel peaks whose read answers late computes nothing: the decision waits for the heavy columns", () => {
    const init = () => sessionStorage.setItem("tavik_proof_ch_peaks_paths_t1", "/rec/mix.mp3\n/rec/c0.mp3|/rec/c1.mp3");
    const replies = editorReplies(heavyRow(), { get_transcript_heavy_blobs: { ok: true, value: {}, heldUntil: "heavy" } });
    return withPageOn(shared.browser, "/zevuzoreduz/t1", replies, async ({ page }) => {
      await waitForCall(page, "get_transcript_heavy_blobs");
      // the editor row is on the page, without the peaks
      await page.locator("[data-editor-page]").waitFor({ timeout: WAIT_MS });
      await page.locator('[data-proofreader-global-word-idx="1"]').waitFor({ timeout: WAIT_MS });
      await afterFrames(page);
      assert.equal(await callCount(page, "compute_and_save_all_channel_peaks"), 0);
      await page.evaluate(() => globalThis.__tavikFakeBridge.release("heavy"));
      await page.waitForFunction((all) => document.querySelector("[data-editor-page]")?.dataset.heavyColumns === all, HEAVY.join(" "), { timeout: WAIT_MS });
      // the peaks' decision runs in the render that applied them; a reload after it is answered later still
      const reads = await callCount(page, "get_transcript_for_editor");
      await emitCoreEvent(page, "tavik-document-synced", { transcriptId: "t1", path: "/rec/hearing.tavik" });
      await waitForCall(page, "get_transcript_for_editor", reads + 1);
      assert.equal(await callCount(page, "compute_and_save_all_channel_peaks"), 0);
    }, { init });
  });

  it("a reload while the core computes and stores the channel peaks is read only once they are stored", () => {
    const { channelPeaksJson: _none, ...row } = heavyRow();
    const replies = editorReplies(row, { compute_and_save_all_channel_peaks: { ok: true, value: {}, heldUntil: "peaks" } });
    return withPageOn(shared.browser, "/zevuzoreduz/t1", replies, async ({ page }) => {
      await waitForCall(page, "compute_and_save_all_channel_peaks");
      const reads = await callCount(page, "get_transcript_for_editor");
      await emitCoreEvent(page, "tavik-document-synced", { transcriptId: "t1", path: "/rec/hearing.tavik" });
      // the sync's own handling is under way: its reload waits for the peaks' write
      await page.waitForFunction(() => document.querySelector("[data-editor-page]")?.dataset.heavyColumns?.includes("channelVolumeData"), null, { timeout: WAIT_MS });
      const releasedAt = await page.evaluate(() => {
        globalThis.__tavikFakeBridge.release("peaks");
        return performance.now();
      });
      await waitForCall(page, "get_transcript_for_editor", reads + 1);
      const reload = (await fakeCalls(page, "get_transcript_for_editor"))[reads];
      assert.ok(reload.at >= releasedAt, `the reload was sent ${releasedAt - reload.at} ms before the peaks were stored`);
    });
  });
});
