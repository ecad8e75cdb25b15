// The editor's review helpers in headless Chromium with the fake bridge: the job checks banner,
// the transcript context menu over the text with its word JSON inspector and proof removal.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { afterFrames, emitCoreEvent, EDITOR_OPEN_REPLIES, rangeReply, START_REPLIES, useSharedBrowser, WAIT_MS, waitForCall, withEditor } from "./harness.mjs";

const shared = useSharedBrowser();
const ok = (value = null) => ({ ok: true, value });
const word = (w, start, end, more = {}) => ({ word: w, start, end, speaker: "Counsel", punctuation: "", isFiller: false, isCorrected: false, ...more });

function replies(row, more = {}) {
  return {
    ...START_REPLIES,
    ...EDITOR_OPEN_REPLIES,
    $transcripts: { t1: { id: "t1", filename: "hearing.mp3", status: "COMPLETED", fileUrl: "/rec/hearing.mp3", ...row } },
    ...more,
  };
}

describe("job checks", { concurrency: true }, () => {
  it("two failed chunks and three words in ten minutes ask for an acknowledgement that lasts the session", () =>
    withEditor(
      shared.browser,
      "t1",
      replies(
        { rawJson: JSON.stringify([word("one", 1, 2), word("two", 3, 4), word("three", 5, 6)]), duration: 600, chunkProgress: JSON.stringify([{ status: "FAILED" }, { status: "FAILED" }]) },
        { get_waveform_peaks: ok({ bins: 10, duration: 600, min: Array(10).fill(-0.5), max: Array(10).fill(0.5) }) },
      ),
      async ({ page }) => {
        const banner = page.locator('[data-job-warnings-banner="high"]');
        await banner.waitFor({ timeout: WAIT_MS });
        assert.deepEqual(await banner.locator("[data-job-warning]").evaluateAll((items) => items.map((i) => i.dataset.jobWarning)), ["chunk-fail", "sparse-transcript"]);
        // hidden while the edit-mode bar shows
        await page.locator('[data-proofreader-global-word-idx="1"]').dblclick();
        await page.waitForFunction(() => document.documentElement.hasAttribute("data-proofreader-segment-edit"), null, { timeout: WAIT_MS });
        await banner.waitFor({ state: "detached", timeout: WAIT_MS });
        await page.keyboard.press("Escape");
        await page.waitForFunction(() => !document.documentElement.hasAttribute("data-proofreader-segment-edit"), null, { timeout: WAIT_MS });
        await banner.waitFor({ timeout: WAIT_MS });
        // acknowledgement asked: no small close button
        assert.equal(await banner.getByRole("button", { name: "Dismiss" }).count(), 0);
        await banner.getByRole("button", { name: "Acknowledge" }).click();
        await banner.waitFor({ state: "detached", timeout: WAIT_MS });
        assert.equal(await page.evaluate(() => sessionStorage.getItem("tavik_open_job_quality_dismiss:t1")), "1");
        await page.reload();
        await page.locator('[data-editor-page="t1"]').waitFor({ timeout: WAIT_MS });
        // the banner is worked out in the render that shows the words
        await page.locator('[data-proofreader-global-word-idx="2"]').waitFor({ timeout: WAIT_MS });
        await afterFrames(page);
        assert.equal(await page.locator("[data-job-warnings-banner]").count(), 0);
      },
    ));

  it("a recognition answer far short of the detected speech is named in the banner", () => {
    const detail = "2 words recognised for 150 s of detected speech: the recognition answer may be incomplete";
    const stepResults = JSON.stringify([
      { stepId: "transcript-sanity-check", stepName: "Sanity", success: true, executionTime: 5, metadata: { sanityCheckPassed: false, sanityCheckHighCount: 1, sanityCheckIssues: [{ kind: "recognition_far_short", severity: "high", detail }] } },
    ]);
    return withEditor(shared.browser, "t1", replies({ rawJson: JSON.stringify([word("Good", 2, 2.4), word("morning", 2.4, 3)]), duration: 60, stepResults }), async ({ page }) => {
      const warning = page.locator('[data-job-warnings-banner="high"] [data-job-warning="recognition-far-short"]');
      await warning.waitFor({ timeout: WAIT_MS });
      assert.equal(await warning.textContent(), `${detail} — check the audio and re-run transcription before proofreading.`);
    });
  });
});

const WORDS = [word("Good", 0, 0.9), word("morning", 1, 1.4), word("your", 2, 2.4), word("honour", 3, 4), word("thanks", 4.6, 4.9)];
const wordCss = (i) => `[data-proofreader-global-word-idx="${i}"]`;
const menu = (page) => page.locator("[data-transcript-context-menu]");

/** A document selection from the first to the last of the word elements, then a right-click on `at`. */
async function rightClickSelection(page, first, last, at = first) {
  await page.locator(wordCss(last)).waitFor({ timeout: WAIT_MS });
  await page.evaluate(([a, b]) => {
    const range = document.createRange();
    range.setStartBefore(document.querySelector(a));
    range.setEndAfter(document.querySelector(b));
    getSelection().removeAllRanges();
    getSelection().addRange(range);
  }, [wordCss(first), wordCss(last)]);
  await page.locator(wordCss(at)).click({ button: "right" });
  await menu(page).waitFor({ timeout: WAIT_MS });
}

/** Whether the page's handlers prevented the browser's menu for a right-click on the element. */
async function rightClickPrevented(page, css) {
  await page.evaluate(() => {
    globalThis.__lastContextMenuPrevented = null;
    window.addEventListener("contextmenu", (e) => (globalThis.__lastContextMenuPrevented = e.defaultPrevented), { once: true });
  });
  await page.locator(css).click({ button: "right" });
  await page.waitForFunction(() => globalThis.__lastContextMenuPrevented !== null);
  return page.evaluate(() => globalThis.__lastContextMenuPrevented);
}

describe("the transcript context menu", { concurrency: true }, () => {
  it("a right-click on a word without a text selection leaves the browser's menu", () =>
    withEditor(shared.browser, "t1", replies({ rawJson: JSON.stringify(WORDS) }), async ({ page }) => {
      await page.locator(wordCss(1)).waitFor({ timeout: WAIT_MS });
      assert.equal(await rightClickPrevented(page, wordCss(1)), false);
      // a menu the right-click opened would be drawn by then
      await afterFrames(page);
      assert.equal(await menu(page).count(), 0);
    }));

  it("a right-click after a text drag over three words opens the menu over their range", () =>
    withEditor(shared.browser, "t1", replies({ rawJson: JSON.stringify(WORDS) }), async ({ page }) => {
      const from = await page.locator(wordCss(1)).boundingBox();
      const to = await page.locator(wordCss(3)).boundingBox();
      await page.mouse.move(from.x + 3, from.y + from.height / 2);
      await page.mouse.down();
      await page.mouse.move(from.x + 12, from.y + from.height / 2, { steps: 3 });
      await page.mouse.move(to.x + to.width - 3, to.y + to.height / 2, { steps: 5 });
      await page.mouse.up();
      await page.locator(wordCss(2)).click({ button: "right" });
      await menu(page).waitFor({ timeout: WAIT_MS });
      assert.match(await page.locator("[data-transcript-context-menu-header]").textContent(), /^0:01 – 0:04/);
      await page.keyboard.press("Escape");
      await menu(page).waitFor({ state: "detached", timeout: WAIT_MS });
    }));

  it("\"Inspect highlighted words JSON\" shows the selected words' timings and reopens where it was dragged", () =>
    withEditor(shared.browser, "t1", replies({ rawJson: JSON.stringify(WORDS) }), async ({ page }) => {
      await page.evaluate(() => localStorage.removeItem("tavik-proofreader-json-inspector-pos"));
      await rightClickSelection(page, 1, 3, 2);
      assert.equal(await page.locator("[data-transcript-context-menu-header]").textContent(), "0:01 – 0:04 · text");
      await menu(page).getByRole("menuitem", { name: "Inspect highlighted words JSON" }).click();
      const dialog = page.getByRole("dialog", { name: "Selection · word timings (JSON)" });
      await dialog.waitFor({ timeout: WAIT_MS });
      assert.equal(await menu(page).count(), 0);
      const payload = JSON.parse(await dialog.locator("[data-word-json-inspector-body]").textContent());
      assert.deepEqual(payload, {
        source: "contextMenu",
        timeRangeSec: { start: 1, end: 4 },
        wordCount: 3,
        words: [{ word: "morning", start: 1, end: 1.4 }, { word: "your", start: 2, end: 2.4 }, { word: "honour", start: 3, end: 4 }],
      });
      // dragged by its header 150 px left and 60 px up
      const header = dialog.locator("[data-word-json-inspector-header] span");
      const start = await dialog.boundingBox();
      const grip = await header.boundingBox();
      await page.mouse.move(grip.x + 5, grip.y + 5);
      await page.mouse.down();
      await page.mouse.move(grip.x - 70, grip.y - 25, { steps: 4 });
      await page.mouse.move(grip.x - 145, grip.y - 55, { steps: 4 });
      await page.mouse.up();
      const moved = await dialog.boundingBox();
      assert.deepEqual([Math.round(moved.x - start.x), Math.round(moved.y - start.y)], [-150, -60]);
      assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem("tavik-proofreader-json-inspector-pos"))), { left: moved.x, top: moved.y });
      await dialog.getByRole("button", { name: "Close" }).click();
      await dialog.waitFor({ state: "detached", timeout: WAIT_MS });
      await rightClickSelection(page, 0, 1);
      await menu(page).getByRole("menuitem", { name: "Inspect highlighted words JSON" }).click();
      await dialog.waitFor({ timeout: WAIT_MS });
      const again = await dialog.boundingBox();
      assert.deepEqual([again.x, again.y], [moved.x, moved.y]);
      assert.equal(JSON.parse(await dialog.locator("[data-word-json-inspector-body]").textContent()).wordCount, 2);
    }));

  it("\"Play selection (preview)\" plays the range in its own panel; scrubbing to the middle of 4 s shows 0:02.00", () =>
    withEditor(shared.browser, "t1", replies({ rawJson: JSON.stringify(WORDS), channelFiles: JSON.stringify({ allMixPath: "/rec/mix.mp3" }) }), async ({ page }) => {
      // the file server answers byte ranges, so the preview's element can seek
      await page.route((url) => url.href.startsWith("http://127.0.0.1:17620/"), (route) => route.fulfill(rangeReply(route.request().headers().range)));
      await rightClickSelection(page, 0, 3, 1);
      await menu(page).getByRole("menuitem", { name: "Play selection (preview)" }).click();
      const panel = page.getByRole("dialog", { name: "Selection audio preview" });
      await panel.waitFor({ timeout: WAIT_MS });
      assert.equal(await panel.locator("[data-selection-preview-range]").textContent(), "Mix · 0:00.00 – 0:04.00");
      const preview = panel.locator('audio[aria-label="Selection preview"]');
      // the mix, not the row's file
      assert.match(await preview.getAttribute("src"), /path=%2Frec%2Fmix\.mp3/);
      await page.waitForFunction(() => !document.querySelector('audio[aria-label="Selection preview"]').paused, null, { timeout: WAIT_MS });
      await panel.getByRole("button", { name: "Pause preview" }).click();
      await panel.getByRole("button", { name: "Play preview" }).waitFor({ timeout: WAIT_MS });
      const bar = await panel.getByRole("slider", { name: "Preview position" }).boundingBox();
      await page.mouse.click(bar.x + bar.width / 2, bar.y + bar.height / 2);
      assert.equal(await panel.locator("[data-selection-preview-elapsed]").textContent(), "0:02.00");
      assert.equal(await panel.getByRole("slider", { name: "Preview position" }).getAttribute("aria-valuenow"), "500");
      assert.ok(Math.abs((await preview.evaluate((a) => a.currentTime)) - 2) < 0.05);
      // the transport's element was never started
      assert.equal(await page.locator("[data-main-audio]").evaluate((a) => a.paused && a.currentTime < 0.01), true);
      await panel.getByRole("button", { name: "Close preview" }).click();
      await panel.waitFor({ state: "detached", timeout: WAIT_MS });
    }));

  it("proof removed for a selection of confirmed words stays removed after a document-synced reload", () => {
    const confirmed = { confirmed: true, confirmedAt: "2026-12-01T10:00:00Z", confirmedAs: "manual" };
    const heardWords = WORDS.map((w) => ({ ...w, ...confirmed }));
    return withEditor(shared.browser, "t1", replies({ rawJson: JSON.stringify(heardWords) }), async ({ page }) => {
      const heard = (i) => page.locator(wordCss(i)).evaluate((el) => /52,\s*211,\s*153/.test(el.getAttribute("style") ?? ""));
      await page.locator(wordCss(2)).waitFor({ timeout: WAIT_MS });
      assert.equal(await heard(2), true);
      await rightClickSelection(page, 1, 2);
      await menu(page).getByRole("menuitem", { name: "Remove proof (clear green) for selection" }).click();
      await waitForCall(page, "update_transcript_data");
      const stored = () => page.evaluate(() => JSON.parse(globalThis.__tavikFakeBridge.rows.t1.rawJson).map((w) => w.confirmed === true));
      assert.deepEqual(await stored(), [true, false, false, true, true]);
      // the sync's reread row also holds a word the page has not shown, so the page shows when it took it
      await page.evaluate(() => {
        const row = globalThis.__tavikFakeBridge.rows.t1;
        row.rawJson = row.rawJson.replace('"thanks"', '"cheers"');
      });
      await emitCoreEvent(page, "tavik-document-synced", { transcriptId: "t1", path: "/rec/hearing.tavik" });
      await page.waitForFunction((css) => document.querySelector(css)?.textContent?.includes("cheers"), wordCss(4), { timeout: WAIT_MS });
      // (the first word is the playhead's, painted as such)
      assert.deepEqual([await heard(1), await heard(2), await heard(3)], [false, false, true]);
      assert.deepEqual(await stored(), [true, false, false, true, true]);
    });
  });
});
