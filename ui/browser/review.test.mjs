// The editor's review panels in headless Chromium against the fake bridge: the review queue's
// "Done" marks for the session, closing the proofreading session, the telemetry panel's perf log and
// the waveform inspector's modal, the debug section's reference comparison, and the word editor's
// highlights of high-severity issues with the word timing card.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { afterFrames, EDITOR_OPEN_REPLIES, fakeCalls, openToolsSection, rangeReply, START_REPLIES, startBrowser, useSharedBrowser, WAIT_MS, withPageOn } from "./harness.mjs";

const shared = useSharedBrowser();
const ok = (value = null) => ({ ok: true, value });
const words = JSON.stringify([
  { start: 0.5, end: 0.9, word: "Good", speaker: "A", confirmed: true },
  { start: 1, end: 1.4, word: "morning", speaker: "A" },
  { start: 1.5, end: 1.9, word: "everyone", speaker: "A" },
  { start: 2, end: 2.4, word: "seated", speaker: "A" },
]);
const stepResults = JSON.stringify([
  {
    stepId: "transcript-sanity-check",
    metadata: {
      sanityCheckIssues: [
        { kind: "long_gap", severity: "high", start: 1, end: 1.4, wordStartIdx: 1, wordEndIdx: 1, detail: "gap before the word" },
        { kind: "repeated_word", severity: "low", start: 2, end: 2.4, wordStartIdx: 3, wordEndIdx: 3 },
      ],
    },
  },
]);

function editorReplies(more = {}) {
  return {
    ...START_REPLIES,
    $transcripts: { t1: { id: "t1", filename: "hearing.mp3", status: "COMPLETED", rawJson: words, stepResults, fileUrl: "/rec/hearing.mp3" } },
    ...EDITOR_OPEN_REPLIES,
    get_transcript_perf_log_path: ok("/home/u/.local/share/tavik/transcripts/t1/perf-trace.jsonl"),
    open_path_in_default_app: ok(),
    ...more,
  };
}

const openEditor = async (page) => {
  await page.locator('[data-editor-page="t1"]').waitFor({ timeout: WAIT_MS });
  await page.locator("[data-review-status-panel]").waitFor({ timeout: WAIT_MS });
};
const unlockAdvanced = async (page) => {
  await page.locator("body").click({ position: { x: 5, y: 5 } });
  for (let i = 0; i < 22; i += 1) await page.keyboard.press("Backspace");
  await page.locator('[data-proofreader-tools-section="telemetry"]').waitFor({ timeout: WAIT_MS });
};
const openSection = openToolsSection;
const issuesPanel = (page) => page.locator("[data-review-issues-panel]");
const expandIssues = async (page) => {
  const header = issuesPanel(page).locator("button[aria-expanded]").first();
  if ((await header.getAttribute("aria-expanded")) === "false") await header.click();
};

describe("review panels", { concurrency: true }, () => {
  it('"Done" hides an issue, and it stays hidden after reopening the transcript in the same session', () =>
    withPageOn(shared.browser, "/zevuzoreduz/t1", editorReplies(), async ({ page }) => {
      await openEditor(page);
      // the status row counts the open issues; the high one comes first
      assert.equal(await page.locator("[data-status-issue-count]").textContent(), "2 issues");
      await expandIssues(page);
      const rows = issuesPanel(page).locator("[data-review-issue]");
      assert.deepEqual(await rows.evaluateAll((els) => els.map((e) => e.dataset.reviewIssue)), ["sanity-0-long_gap-1", "sanity-1-repeated_word-3"]);
      await rows.first().getByRole("button", { name: "Done" }).click();
      await page.waitForFunction(() => document.querySelectorAll("[data-review-issue]").length === 1, null, { timeout: WAIT_MS });
      assert.equal(await page.locator("[data-status-issue-count]").textContent(), "1 issue");

      // away to the list and back: the same window session keeps the mark
      await page.evaluate(() => {
        history.pushState(null, "", "/zevuzoreduz");
        dispatchEvent(new PopStateEvent("popstate"));
      });
      await page.locator("[data-list-page]").waitFor({ timeout: WAIT_MS });
      await page.evaluate(() => {
        history.pushState(null, "", "/zevuzoreduz/t1");
        dispatchEvent(new PopStateEvent("popstate"));
      });
      await openEditor(page);
      await expandIssues(page);
      assert.deepEqual(
        await issuesPanel(page).locator("[data-review-issue]").evaluateAll((els) => els.map((e) => e.dataset.reviewIssue)),
        ["sanity-1-repeated_word-3"],
      );
    }));

  it('"Mark proofreading session complete" sends the reviewer status with the listened share', () =>
    withPageOn(shared.browser, "/zevuzoreduz/t1", editorReplies(), async ({ page }) => {
      await openEditor(page);
      assert.equal(await page.locator("[data-status-listened]").textContent(), "Listened 25%");
      await expandIssues(page);
      await page.getByRole("button", { name: "Mark proofreading session complete" }).click();
      await page.waitForFunction(
        () => globalThis.__tavikFakeBridge.calls.some((c) => c.name === "update_transcript_review_metadata" && c.args.reviewerStatus === "proofread_complete"),
        null,
        { timeout: WAIT_MS },
      );
      const sent = (await fakeCalls(page, "update_transcript_review_metadata")).map((c) => c.args).find((a) => a.reviewerStatus === "proofread_complete");
      assert.equal(sent.progressPercent, 25);
    }));

  it('"Open perf log" asks for the transcript\'s perf log path, then opens that path', () =>
    withPageOn(shared.browser, "/zevuzoreduz/t1", editorReplies(), async ({ page }) => {
      await openEditor(page);
      await unlockAdvanced(page);
      await openSection(page, "telemetry");
      await page.getByRole("button", { name: "Open perf log" }).click();
      await page.waitForFunction(() => globalThis.__tavikFakeBridge.calls.some((c) => c.name === "open_path_in_default_app"), null, { timeout: WAIT_MS });
      const names = (await page.evaluate(() => globalThis.__tavikFakeBridge.calls.map((c) => c.name))).filter((n) => n === "get_transcript_perf_log_path" || n === "open_path_in_default_app");
      assert.deepEqual(names, ["get_transcript_perf_log_path", "open_path_in_default_app"]);
      assert.deepEqual((await fakeCalls(page, "get_transcript_perf_log_path")).map((c) => c.args), [{ transcriptId: "t1" }]);
      assert.deepEqual((await fakeCalls(page, "open_path_in_default_app")).map((c) => c.args), [{ path: "/home/u/.local/share/tavik/transcripts/t1/perf-trace.jsonl" }]);
    }));

  it("the waveform inspector gets the waveform bar's snapshot on its own and closes when the snapshot goes away", () =>
    withPageOn(shared.browser, "/zevuzoreduz/t1", editorReplies(), async ({ page }) => {
      await openEditor(page);
      await unlockAdvanced(page);
      // with the debug section closed (another page may have left it open) the "Peaks" section alone asks for snapshots
      const debug = page.locator('[data-proofreader-tools-section="debug"]');
      await debug.waitFor({ timeout: WAIT_MS });
      if ((await debug.getAttribute("data-open")) === "true") await debug.locator("[data-tools-section-header]").click();
      await page.locator('[data-proofreader-tools-section="debug"][data-open="false"]').waitFor({ timeout: WAIT_MS });
      await openSection(page, "waveform");
      const open = page.getByRole("button", { name: /Open full-screen inspector/ });
      await page.waitForFunction(() => !document.querySelector("[data-waveform-inspector] button").disabled, null, { timeout: WAIT_MS });
      assert.match(await open.textContent(), /Transcript t1 · hearing\.mp3 · \d{4}-/);
      await open.click();
      const modal = page.locator("[data-waveform-inspector-modal]");
      await modal.waitFor({ timeout: WAIT_MS });
      assert.equal(await page.evaluate(() => document.body.style.overflow), "hidden");
      await modal.getByRole("tab", { name: "Raw JSON" }).click();
      assert.match(await modal.locator("pre").textContent(), /"transcriptId": "t1"/);
      // closing the section drops the snapshot (the modal covers the page, so the click is the page's own)
      await page.evaluate(() => document.querySelector('[data-proofreader-tools-section="waveform"] [data-tools-section-header]').click());
      await modal.waitFor({ state: "detached", timeout: WAIT_MS });
      assert.equal(await page.evaluate(() => document.body.style.overflow), "");
    }));

  it("a start time in the file name is set with its notice; Undo clears it and dismisses the detection", () => {
    const replies = editorReplies();
    replies.$transcripts.t1.filename = "Court1_20240115-0930_hearing.mp3";
    return withPageOn(shared.browser, "/zevuzoreduz/t1", replies, async ({ page }) => {
      await openEditor(page);
      const toast = page.locator("[data-start-time-toast]");
      await toast.waitFor({ timeout: WAIT_MS });
      assert.match(await toast.textContent(), /Start time set from filename · 01\/15\/2024, 09:30:00/);
      const starts = async () => (await fakeCalls(page, "update_transcript_review_metadata")).map((c) => c.args.scheduledStartAt).filter((v) => v !== undefined && v !== null);
      await page.waitForFunction(() => globalThis.__tavikFakeBridge.calls.some((c) => c.name === "update_transcript_review_metadata" && typeof c.args.scheduledStartAt === "string"), null, { timeout: WAIT_MS });
      const [first] = await starts();
      // the page's zone decides the instant; what is sent is UTC ISO text of 09:30 local
      assert.equal(new Date(first).getHours(), 9);
      assert.ok(first.endsWith("Z"), first);
      await toast.getByRole("button", { name: "Undo" }).click();
      await toast.waitFor({ state: "detached", timeout: WAIT_MS });
      await page.waitForFunction(() => globalThis.__tavikFakeBridge.calls.some((c) => c.name === "update_transcript_review_metadata" && c.args.scheduledStartAt === ""), null, { timeout: WAIT_MS });
      await page.waitForFunction(
        () => globalThis.__tavikFakeBridge.calls.some((c) => c.name === "update_transcript_review_metadata" && JSON.parse(c.args.notesJson ?? "{}").startTimeDetectionDismissed === true),
        null,
        { timeout: WAIT_MS },
      );
      // cleared for this visit: the dismissed detection does not set the start again, which it
      // would in an effect of the commit that cleared it
      await afterFrames(page);
      const sent = (await fakeCalls(page, "update_transcript_review_metadata")).map((c) => c.args.scheduledStartAt).filter((v) => typeof v === "string");
      assert.equal(sent.at(-1), "");
      assert.equal(await toast.count(), 0);
    });
  });

  it("a high-severity timing issue highlights its word with its summary; the word timing card's next word seeks to its start", async () => {
    const replies = editorReplies();
    replies.$transcripts.t1.stepResults = JSON.stringify([
      {
        stepId: "word-timing-qa",
        metadata: {
          timingQaIssues: [
            { kind: "overlap", severity: "high", start: 1.5, end: 1.9, wordStartIdx: 2, wordEndIdx: 2, detail: "starts inside the previous word" },
            { kind: "tiny_gap", severity: "low", start: 2, end: 2.4, wordStartIdx: 3, wordEndIdx: 3 },
          ],
        },
      },
    ]);
    // a browser of its own: the stored preference must not reach the other checks' pages
    const own = await startBrowser();
    await own.context.addInitScript(() => localStorage.setItem("tavik-proofreader-word-timings", "1"));
    try {
      await withPageOn(own, "/zevuzoreduz/t1", replies, async ({ page }) => {
        // the recording as a server with byte ranges answers it, so the element can seek
        await page.route("http://127.0.0.1:17620/files?**", (route) => route.fulfill(rangeReply(route.request().headers().range)));
        await openEditor(page);
        const word = (i) => page.locator(`[data-proofreader-global-word-idx="${i}"]`).first();
        await word(2).waitFor({ timeout: WAIT_MS });
        assert.equal(await word(2).getAttribute("title"), "overlap: starts inside the previous word");
        assert.equal(await word(2).evaluate((el) => getComputedStyle(el).textDecorationLine), "underline");
        assert.equal(await word(3).getAttribute("title"), null);

        const card = page.locator("[data-word-timing-card]");
        await card.waitFor({ timeout: WAIT_MS });
        assert.equal(await card.count(), 1);
        const audio = page.locator("[data-main-audio]");
        await audio.evaluate((a) => new Promise((r) => (a.readyState >= 1 ? r() : a.addEventListener("loadedmetadata", r))));
        const playheadAt = (t) => page.waitForFunction((want) => Math.abs(document.querySelector("[data-main-audio]").currentTime - want) < 0.01, t, { timeout: WAIT_MS });
        const cardShows = (text) => page.waitForFunction((want) => document.querySelector("[data-word-timing-card]")?.textContent?.includes(want), text, { timeout: WAIT_MS });
        // a click on "everyone" seeks to its start: the card shows that word, with its issue
        await word(2).click();
        await playheadAt(1.5);
        await cardShows("Wordeveryone");
        assert.match(await card.textContent(), /Timing QA—High: overlap/);
        await card.getByRole("button", { name: "Next word" }).click();
        await playheadAt(2);
        await cardShows("Wordseated");
      });
    } finally {
      await own.stop();
    }
  });

  it('opening "Debug" loads the reference next to the source and diffs a JSON reference\'s fullText', () =>
    withPageOn(
      shared.browser,
      "/zevuzoreduz/t1",
      editorReplies({ read_text_file: ok(JSON.stringify({ fullText: "Good morning everyone seated", words: [] })) }),
      async ({ page }) => {
        await openEditor(page);
        await unlockAdvanced(page);
        await openSection(page, "debug");
        await page.locator("[data-reference-content]").filter({ hasText: "Good morning everyone seated" }).waitFor({ timeout: WAIT_MS });
        const reads = await fakeCalls(page, "read_text_file");
        assert.deepEqual(reads.map((c) => c.args.filePath), ["/rec/hearing.debug.txt"]);
        assert.deepEqual(await page.locator("[data-reference-diff] [data-diff-kind]").evaluateAll((els) => els.map((e) => e.dataset.diffKind)), ["same"]);
      },
    ));
});

// one page at a time: these open the editor beside nothing else
describe("the status row and stored word ranges", () => {
  it('the status row\'s "Listened N%" and "N issues" open the review issues', () =>
    withPageOn(shared.browser, "/zevuzoreduz/t1", editorReplies(), async ({ page }) => {
      await openEditor(page);
      const header = issuesPanel(page).locator("button[aria-expanded]").first();
      for (const button of ["[data-status-listened]", "[data-status-issue-count]"]) {
        if ((await header.getAttribute("aria-expanded")) === "true") await header.click();
        assert.equal(await header.getAttribute("aria-expanded"), "false");
        await page.locator(button).click();
        await page.waitForFunction(() => document.querySelectorAll("[data-review-issue]").length === 2, null, { timeout: WAIT_MS });
        assert.equal(await header.getAttribute("aria-expanded"), "true");
      }
    }));

  it("a stored word range far beyond the words (as an imported package may carry) highlights only the words there, and the page keeps answering", () => {
    const hostile = JSON.stringify([
      { stepId: "transcript-sanity-check", metadata: { sanityCheckIssues: [{ kind: "long_gap", severity: "high", start: 1, end: 1.4, wordStartIdx: 2, wordEndIdx: 9_000_000_000_000 }] } },
      { stepId: "word-timing-qa", metadata: { timingQaIssues: [{ kind: "zero_duration", severity: "high", start: 1, end: 2, wordStartIdx: -9_000_000_000_000, wordEndIdx: 1 }] } },
    ]);
    const replies = editorReplies();
    replies.$transcripts.t1 = { ...replies.$transcripts.t1, stepResults: hostile };
    return withPageOn(shared.browser, "/zevuzoreduz/t1", replies, async ({ page }) => {
      await openEditor(page);
      await page.waitForFunction(() => document.querySelectorAll("[data-proofreader-global-word-idx][title]").length > 0, null, { timeout: WAIT_MS });
      const titled = await page.locator("[data-proofreader-global-word-idx][title]").evaluateAll((els) => els.filter((e) => e.title).map((e) => e.dataset.proofreaderGlobalWordIdx));
      assert.deepEqual([...new Set(titled)].sort(), ["0", "1", "2", "3"]);
    });
  });
});
