// The transcripts list in headless Chromium with a fake shell bridge: progress from job events,
// the readiness gate, and the cost of a long list.
// browser tier: alone (it measures the frame rate and the frame times of a long list)
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { installFakeBridge } from "../testing/fakeBridge.mjs";
import { answerQuestions, emitCoreEvent, fakeCalls, START_REPLIES, useSharedBrowser, WAIT_MS } from "./harness.mjs";

const shared = useSharedBrowser();

const summary = (over) => ({
  id: "t1",
  filename: "hearing.mp3",
  status: "COMPLETED",
  createdAt: "2026-03-01T10:00:00Z",
  hasRawJson: true,
  fullText: "words",
  fileUrl: "/rec/hearing.mp3",
  ...over,
});

const listReplies = (summaries, more = {}) => ({
  ...START_REPLIES,
  get_all_zevuzoreduz_summary: { ok: true, value: summaries },
  get_all_zevuzoreduz_summary_light: { ok: true, value: summaries },
  append_transcript_timing_event: { ok: true, value: null },
  ...more,
});

async function withListPage(replies, body, { clock = false, openList = true } = {}) {
  const { browser } = shared;
  const page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  try {
    if (clock) await page.clock.install({ time: new Date("2026-03-01T12:00:00Z") });
    await page.addInitScript(installFakeBridge, replies);
    await page.goto(`${browser.server.url}/zevuzoreduz`);
    if (openList) await page.getByRole("tab", { name: "List" }).click();
    else await page.locator("[data-list-page]").waitFor({ timeout: WAIT_MS });
    await body(page);
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }
}

describe("list page", () => {
  it("a running job's 40 % then 30 % keeps the row at 40 % of its stage's share, across refreshes; once the job ends the row shows its steps' own figure", () =>
    withListPage(
      listReplies([summary({ status: "whisperx-transcription", fullText: null, hasRawJson: false })]),
      async (page) => {
        const percent = page.locator('[data-row-id="t1"] [data-stage-percent]');
        await percent.waitFor({ timeout: WAIT_MS });
        await page.waitForFunction(() => globalThis.__tavikFakeBridge.listenerCount("tavik:job:progress") > 0);
        const job = { id: "j1", kind: "recipeStep", status: "running", transcriptId: "t1", queuedAt: 1, startedAt: 2, endedAt: null };
        // the second of five stages, its share 40 % of the way: (0 + 0.4) / 5
        await emitCoreEvent(page, "tavik:job:progress", { ...job, pct: 40 });
        await page.waitForFunction(() => document.querySelector('[data-row-id="t1"] [data-stage-percent]')?.textContent === "8%");
        await emitCoreEvent(page, "tavik:job:progress", { ...job, pct: 30 });
        // the working row's 10 s refresh runs; the percentage stays
        await page.clock.runFor(10_500);
        const fullLoads = (await fakeCalls(page, "get_all_zevuzoreduz_summary")).length;
        assert.ok(fullLoads >= 2, `full loads: ${fullLoads}`);
        assert.equal(await percent.textContent(), "8%");
        // a job event without a transcript changes nothing
        await emitCoreEvent(page, "tavik:job:progress", { ...job, transcriptId: null, pct: 90 });
        assert.equal(await percent.textContent(), "8%");
        // an ended job at 100 % is not the run at its end: the running step's own share, (0 + 0.15 / 2) / 5
        await emitCoreEvent(page, "tavik:job:progress", { ...job, status: "done", pct: 100, endedAt: 3 });
        await page.waitForFunction(() => document.querySelector('[data-row-id="t1"] [data-stage-percent]')?.textContent === "2%");
        assert.equal(await page.locator('[data-row-id="t1"] [data-stage-progress]').getAttribute("aria-label"), "Processing: Transcribe");
      },
      { clock: true },
    ));

  it("a finished run far short of the detected speech is flagged on its row, which stays Ready; a TRM's row is badged as the TRM", () => {
    const detail = "2 words recognised for 150 s of detected speech: the recognition answer may be incomplete";
    const stepResults = JSON.stringify([
      { stepId: "whisperx-transcription", stepName: "WhisperX", success: true, executionTime: 9000 },
      { stepId: "transcript-sanity-check", stepName: "Sanity", success: true, executionTime: 5, metadata: { sanityCheckPassed: false, sanityCheckIssues: [{ kind: "recognition_far_short", severity: "high", detail }] } },
    ]);
    return withListPage(
      listReplies([
        summary({ stepResults }),
        // the row plays the TRM's MP3 mix, but the recording brought in is the TRM
        summary({ id: "t2", filename: "Court 1.trm", fileUrl: "/lib/t2/mix.mp3", sourceFilePath: "/rec/Court 1.trm", stepResults: "[]" }),
      ]),
      async (page) => {
        const flag = page.locator('[data-row-id="t1"] [data-row-flag="recognition-far-short"]');
        await flag.waitFor({ timeout: WAIT_MS });
        assert.equal(await flag.textContent(), "Few words recognised");
        assert.equal(await flag.getAttribute("title"), detail);
        assert.equal(await page.locator('[data-row-id="t1"] [data-status-chip]').textContent(), "Ready");
        // a row without the finding has no flag
        await page.locator('[data-row-id="t2"]').waitFor({ timeout: WAIT_MS });
        assert.equal(await page.locator('[data-row-id="t2"] [data-row-flag]').count(), 0);
        const badge = await page.locator('[data-row-id="t2"] [role="cell"]').nth(1).textContent();
        assert.match(badge, /TRM \(4ch\)/);
        assert.doesNotMatch(badge, /MP3/);
      },
    );
  });

  it("a transcript joined from two recordings picked together says so on its row, naming both", () =>
    withListPage(listReplies([summary({ filename: "call 1.m4a", sourceRecordings: ["/phone/call 1.m4a", "/phone/call 2.m4a"] }), summary({ id: "t2" })]), async (page) => {
      const recordings = page.locator('[data-row-id="t1"] [data-row-recordings]');
      await recordings.waitFor({ timeout: WAIT_MS });
      assert.equal(await recordings.textContent(), "2 recordings: call 1.m4a, call 2.m4a");
      await page.locator('[data-row-id="t2"]').waitFor({ timeout: WAIT_MS });
      assert.equal(await page.locator('[data-row-id="t2"] [data-row-recordings]').count(), 0);
    }));

  it("Open waits in the readiness dialog until the peaks are there, then opens the proofreader", () =>
    withListPage(
      listReplies([summary({})], {
        get_transcript: { ok: true, value: summary({}) },
        get_waveform_peaks: [{ ok: true, value: null }, { ok: true, value: null }, { ok: true, value: { bins: 2, duration: 1, min: [0, 0], max: [1, 1] } }],
        enqueue_waveform_peaks_for_transcript: { ok: true, value: { scheduled: true, alreadyHasPeaks: false } },
      }),
      async (page) => {
        await page.locator('[data-row-id="t1"]').getByRole("button", { name: "Open" }).click();
        const dialog = page.locator("[data-readiness-dialog]");
        await dialog.waitFor({ timeout: WAIT_MS });
        assert.equal(await dialog.locator("[data-readiness-percent]").textContent(), "50%");
        assert.match(await dialog.textContent(), /“hearing\.mp3”: waiting for text and waveform…/);
        assert.equal(await page.locator('[data-row-id="t1"]').getByRole("button", { name: "Preparing…" }).isDisabled(), true);
        assert.deepEqual(
          (await fakeCalls(page, "enqueue_waveform_peaks_for_transcript")).map((c) => c.args),
          [{ transcriptId: "t1", filePath: "/rec/hearing.mp3" }],
        );
        await page.clock.runFor(2500);
        await page.waitForURL((url) => url.pathname === "/zevuzoreduz/t1", { timeout: WAIT_MS });
        assert.equal(await page.evaluate(() => history.state?.usr?.tabLabel), "hearing.mp3");
      },
      { clock: true },
    ));

  it("Delete asks first, naming the transcript, and removes the row once confirmed; View Q&A shows the model's answer", () =>
    withListPage(
      listReplies([summary({}), summary({ id: "t2", filename: "other.mp3" })], {
        // the core no longer lists the deleted row after the delete
        get_all_zevuzoreduz_summary_light: [{ ok: true, value: [summary({}), summary({ id: "t2", filename: "other.mp3" })] }, { ok: true, value: [summary({})] }],
        delete_transcript: { ok: true, value: null },
        run_replicate_llm: { ok: true, value: { text: " Q.  Who?\nA.  Me. ", predictionId: "p", model: "m/x", usage: { cost: 0.01 } } },
        get_transcript: { ok: true, value: { id: "t2", fullText: "Who was there? Me.", usageEvents: null } },
        append_transcript_usage_events: { ok: true, value: { eventCount: 1 } },
      }),
      async (page) => {
        const other = page.locator('[data-row-id="t2"]');
        await other.getByRole("button", { name: "More" }).click();
        await page.getByRole("menuitem", { name: "View Q&A" }).click();
        await page.locator("[data-qa-text]").waitFor({ timeout: WAIT_MS });
        assert.equal(await page.locator("[data-qa-text]").inputValue(), "Q.  Who?\nA.  Me.");
        // the model was given the row's text as read at the click, not the list's
        assert.equal((await fakeCalls(page, "run_replicate_llm"))[0].args.userText.includes("Who was there? Me."), true);
        await page.getByRole("button", { name: "Close", exact: true }).click();
        const questions = [];
        let reply;
        let asked;
        await answerQuestions(page, async (question) => {
          questions.push([question.message, question.confirmLabel]);
          // the destructive action is named and is not the one focused
          await page.waitForFunction(() => document.activeElement?.hasAttribute("data-ask-cancel"), null, { timeout: WAIT_MS });
          asked();
          return reply;
        });
        const askDelete = async (answer) => {
          reply = answer;
          const shown = new Promise((resolve) => (asked = resolve));
          await other.getByRole("button", { name: "More" }).click();
          await page.getByRole("menuitem", { name: "Delete" }).click();
          await shown;
          await page.locator("[data-ask-dialog]").waitFor({ state: "detached", timeout: WAIT_MS });
        };
        // declined with Escape: the row stays and nothing is deleted
        await askDelete({ key: "Escape" });
        assert.equal(questions.length, 1);
        assert.match(questions[0][0], /^Delete the transcript "other\.mp3"\? This cannot be undone\.\n\nIts \.tavik document/);
        assert.equal(questions[0][1], "Delete");
        assert.deepEqual(await fakeCalls(page, "delete_transcript"), []);
        assert.equal(await other.count(), 1);
        await askDelete(true);
        await other.waitFor({ state: "detached", timeout: WAIT_MS });
        assert.deepEqual((await fakeCalls(page, "delete_transcript")).map((c) => c.args), [{ id: "t2" }]);
      },
    ));
});

describe("a store that cannot be written", () => {
  it("the list still lists, and the page says that changes cannot be saved", () => {
    const why = "The data folder /home/u/.local/share/Kestrin cannot be written: transcripts open read-only and changes cannot be saved.";
    return withListPage(listReplies([summary()], { get_store_write_refusal: { ok: true, value: why } }), async (page) => {
      await page.locator("[data-page-notice='error'] p", { hasText: why }).waitFor({ timeout: WAIT_MS });
      await page.getByText("hearing.mp3").first().waitFor({ timeout: WAIT_MS });
    });
  });
});

describe("copying a row's text", () => {
  it("Copy text reads the row first and copies its edited text, also from a light row; a failed read shows the core's text", () =>
    withListPage(
      listReplies([summary({ fullText: undefined, llmScrubbed: "raw words" })], {
        get_transcript: [
          { ok: true, value: { id: "t1", fullText: "edited words", llmScrubbed: "raw words" } },
          { ok: false, error: "database is locked" },
        ],
      }),
      async (page) => {
        await page.evaluate(() => {
          window.__copied = [];
          navigator.clipboard.writeText = async (text) => void window.__copied.push(text);
        });
        const copy = async () => {
          await page.locator('[data-row-id="t1"]').getByRole("button", { name: "More" }).click();
          await page.getByRole("menuitem", { name: "Copy text" }).click();
        };
        await copy();
        await page.waitForFunction(() => window.__copied.length === 1, null, { timeout: WAIT_MS });
        assert.deepEqual(await page.evaluate(() => window.__copied), ["edited words"]);
        await copy();
        await page.locator("[data-list-error]").filter({ hasText: "database is locked" }).waitFor({ timeout: WAIT_MS });
        assert.deepEqual((await fakeCalls(page, "get_transcript")).map((c) => c.args.id), ["t1", "t1"]);
      },
    ));
});

describe("a long list", () => {
  it("2,000 summaries render a window of rows at once and keep a window while scrolling", () => {
    const statuses = ["COMPLETED", "ERROR", "AUDIO_ONLY", "PROCESSING", "whisperx-transcription-chunked"];
    const many = Array.from({ length: 2000 }, (_, i) =>
      summary({
        id: `r${i}`,
        filename: `hearing-${String(i).padStart(4, "0")}.${i % 3 ? "mp3" : "trm"}`,
        status: statuses[i % statuses.length],
        createdAt: new Date(Date.UTC(2026, 0, 1) + i * 60_000).toISOString(),
        duration: 60 + i,
        chunkProgress: JSON.stringify([{ status: "completed" }, { status: "pending" }]),
      }),
    );
    return withListPage(listReplies(many), async (page) => {
      // from the click on the List tab (table module loaded on first use) to the first row painted
      const firstRenderMs = await page.evaluate(async () => {
        const started = performance.now();
        document.querySelector('[role="tab"]').click();
        while (!document.querySelector("[data-row-id]")) await new Promise((r) => requestAnimationFrame(r));
        await new Promise((r) => requestAnimationFrame(r));
        return performance.now() - started;
      });
      assert.equal(await page.locator("[data-list-body]").getAttribute("data-row-count"), "2000");
      const rendered = await page.locator("[data-row-id]").count();
      assert.ok(rendered < 60, `rows in the document: ${rendered}`);
      // scroll a given number of frames at a given speed; the frame rates are printed, not
      // asserted: on a loaded machine they measure the machine, and the list's smoothness rests
      // on what is asserted here (a few dozen rows in the document however far it scrolls)
      const scrollFrames = (pxPerFrame, count) =>
        page.evaluate(async ([step, n]) => {
          window.scrollTo(0, 0);
          const frames = [];
          for (let i = 0; i < n; i += 1) {
            window.scrollBy(0, step);
            frames.push(await new Promise((r) => requestAnimationFrame(r)));
          }
          const gaps = frames.slice(1).map((t, i) => t - frames[i]);
          return { fps: (frames.length - 1) / ((frames.at(-1) - frames[0]) / 1000), worstFrameMs: Math.max(...gaps), scrollY: window.scrollY };
        }, [pxPerFrame, count]);
      const wheel = await scrollFrames(100, 120);
      const scroll = await scrollFrames(600, 100);
      console.log(
        `2,000 rows: first render ${firstRenderMs.toFixed(0)} ms; scrolling at 100 px/frame ${wheel.fps.toFixed(1)} fps ` +
          `(worst frame ${wheel.worstFrameMs.toFixed(1)} ms), at 600 px/frame ${scroll.fps.toFixed(1)} fps (worst ${scroll.worstFrameMs.toFixed(1)} ms)`,
      );
      assert.ok(scroll.scrollY > 50_000, `scrolled to ${scroll.scrollY}`);
      // the top rows have left the document, far rows have come in, and still only a window of rows is there
      assert.equal(await page.locator('[data-row-id="r1999"]').count(), 0);
      const inDocument = await page.locator("[data-row-id]").count();
      assert.ok(inDocument > 5 && inDocument < 60, `rows in the document after scrolling: ${inDocument}`);
    }, { openList: false });
  });
});
