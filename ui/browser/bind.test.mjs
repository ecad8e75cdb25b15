// Binding a text to a recording without words, in headless Chromium against the fake bridge:
// setup mode and its session flag, reading texts into the bind dialog, and the tap-mark apply.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { fakeCalls, SHOWN_WORDS, shownWords, START_REPLIES, useSharedBrowser, WAIT_MS, withPageOn } from "./harness.mjs";

const shared = useSharedBrowser();
const ok = (value = null) => ({ ok: true, value });
const peaks = (duration, bins = 100) => ({ bins, duration, min: Array(bins).fill(-0.5), max: Array(bins).fill(0.5) });

/** An audio-only transcript "t1" with a recording and no words. */
function audioOnlyReplies(more = {}) {
  return {
    ...START_REPLIES,
    $transcripts: { t1: { id: "t1", filename: "hearing.mp3", status: "AUDIO_ONLY", rawJson: "[]", fileUrl: "/rec/hearing.mp3", duration: 30 } },
    get_transcript_heavy_blobs: ok({}),
    get_audio_chunks: ok([]),
    get_waveform_peaks: ok(peaks(30)),
    ensure_tavik_document: { ok: false, error: "not available yet" },
    schedule_tavik_document_sync: ok(),
    update_transcript_review_metadata: ok(),
    update_transcript_duration: ok(),
    update_transcript_activity_analysis: ok(),
    update_transcript_data: ok(),
    update_transcript_status: ok(),
    compute_and_save_waveform_peaks: ok(peaks(30)),
    compute_and_save_all_channel_peaks: ok({}),
    ...more,
  };
}

const panel = (page) => page.locator("[data-audio-ready]");
const openBind = async (page) => {
  await panel(page).getByRole("button", { name: /Bind existing text/ }).click();
  return page.locator("[data-bind-text-dialog]");
};
const withSetup = (replies, body) =>
  withPageOn(shared.browser, "/zevuzoreduz/t1", replies, async (opened) => {
    await panel(opened.page).waitFor({ timeout: WAIT_MS });
    await body(opened);
  });

describe("setup mode", { concurrency: true }, () => {
  it("an audio-only transcript opens on the audio-ready panel; after Keep listening it stays hidden this session and Add text brings it back", () =>
    withSetup(audioOnlyReplies(), async ({ page }) => {
      assert.equal(await panel(page).getAttribute("data-audio-ready"), "main");
      assert.deepEqual(await panel(page).locator("[data-audio-ready-choice]").evaluateAll((els) => els.map((e) => e.getAttribute("data-audio-ready-choice"))), [
        "Keep listening",
        "Bind existing text",
        "Transcribe to draft",
      ]);
      await panel(page).getByRole("button", { name: /Keep listening/ }).click();
      await page.getByRole("button", { name: "Add text…" }).waitFor({ timeout: WAIT_MS });
      assert.equal(await panel(page).count(), 0);
      await page.reload();
      await page.getByRole("button", { name: "Add text…" }).waitFor({ timeout: WAIT_MS });
      assert.equal(await panel(page).count(), 0);
      assert.equal(await page.locator("[data-transcript-body]").count(), 1);
      await page.getByRole("button", { name: "Add text…" }).click();
      await panel(page).waitFor({ timeout: WAIT_MS });
      assert.equal(await page.evaluate(() => sessionStorage.getItem("tavik_setup_dismissed_t1")), null);
    }));
});

describe("the bind dialog", { concurrency: true }, () => {
  it("a 5000-character file loaded by Upload leaves 2000 characters in the box and parses the whole", () => {
    const text = Array.from({ length: 1000 }, (_, i) => (i % 2 ? "word" : "text")).join(" ").padEnd(5000, " end");
    const words = text.split(/\s+/).filter(Boolean).length;
    return withSetup(audioOnlyReplies({ select_transcript_text_files: ok(["/rec/long.txt"]), read_text_file: ok(text) }), async ({ page }) => {
      const dialog = await openBind(page);
      await dialog.getByRole("button", { name: "Upload .txt / .docx" }).click();
      await dialog.locator("[data-bind-loaded]").waitFor({ timeout: WAIT_MS });
      assert.equal(await dialog.locator("[data-bind-loaded]").textContent(), `${words} words loaded. How do you want to anchor the text to audio?`);
      // the box keeps the first 2000 characters for a later edit
      await dialog.getByRole("button", { name: "Edit text" }).click();
      assert.equal(await dialog.locator("[data-bind-text]").inputValue(), text.slice(0, 2000));
    });
  });

  it("an unreadable file shows the error's text and stays on the text step", () =>
    withSetup(audioOnlyReplies({ select_transcript_text_files: ok(["/rec/a.docx"]), read_docx_text: { ok: false, error: "Permission denied: /rec/a.docx" } }), async ({ page }) => {
      const dialog = await openBind(page);
      await dialog.getByRole("button", { name: "Upload .txt / .docx" }).click();
      await dialog.locator("[data-dialog-error]").waitFor({ timeout: WAIT_MS });
      assert.equal(await dialog.locator("[data-dialog-error]").textContent(), "Permission denied: /rec/a.docx");
      assert.equal(await dialog.getAttribute("data-bind-text-dialog"), "provide");
    }));

  it("a pending text path opens the dialog with that file read", () =>
    withPageOn(shared.browser, "/zevuzoreduz", audioOnlyReplies({ read_text_file: ok("THE COURT: Good morning everyone.") }), async ({ page }) => {
      await page.evaluate(() => {
        history.pushState({ usr: { audioFirstSetup: true, pendingTextPath: "/rec/a.txt" }, key: "bind", idx: 1 }, "", "/zevuzoreduz/t1");
        dispatchEvent(new PopStateEvent("popstate", { state: history.state }));
      });
      const dialog = page.locator("[data-bind-text-dialog]");
      await dialog.locator("[data-bind-loaded]").waitFor({ timeout: WAIT_MS });
      assert.equal(await dialog.locator("[data-bind-loaded]").textContent(), "3 words loaded. How do you want to anchor the text to audio?");
      assert.deepEqual((await fakeCalls(page, "read_text_file")).map((c) => c.args), [{ filePath: "/rec/a.txt" }]);
    }));

  it("a pasted text bound by a tap mark is stored COMPLETED with the listen trail off, and the words replace the panel", () =>
    withSetup(audioOnlyReplies(), async ({ page }) => {
      const dialog = await openBind(page);
      await dialog.locator("[data-bind-text]").fill("Good morning everyone. Please be seated.");
      await dialog.getByRole("button", { name: "Continue" }).click();
      await dialog.getByRole("button", { name: /Mark when you hear it/ }).click();
      assert.equal(await dialog.locator("[data-bind-opening]").textContent(), "Good morning everyone. Please be seated.");
      await dialog.getByRole("button", { name: "Mark here — opening words" }).click();
      assert.equal(await dialog.locator("[data-bind-summary]").textContent(), "6 timed words · tap anchor 00:00:00 → end");
      await dialog.getByRole("button", { name: "Apply to editor" }).click();
      await page.locator(SHOWN_WORDS).first().waitFor({ timeout: WAIT_MS });
      assert.deepEqual(await shownWords(page), ["Good", "morning", "everyone.", "Please", "be", "seated."]);
      assert.equal(await panel(page).count(), 0);
      assert.equal(await dialog.count(), 0);
      assert.deepEqual((await fakeCalls(page, "update_transcript_status")).map((c) => c.args), [{ id: "t1", status: "COMPLETED" }]);
      const stored = JSON.parse((await fakeCalls(page, "update_transcript_data")).at(-1).args.rawJson);
      assert.equal(stored.length, 6);
      assert.equal(await page.evaluate(() => localStorage.getItem("tavik-proofreader-listen-trail")), "0");
      assert.ok((await fakeCalls(page, "schedule_tavik_document_sync")).length >= 1);
    }));
});

describe("the auto-align dialog", { concurrency: true }, () => {
  const spokenText = (n) => Array.from({ length: n }, (_, i) => `w${i}`).join(" ");
  const storedScan = { firstSpeechStart: 0, activityIntervals: [{ start: 4, end: 9, avgLevel: 0.5 }], silencePeriods: [{ start: 0, end: 4 }], scanMethod: "silero" };
  const asrReplies = (more = {}) => {
    const replies = audioOnlyReplies({ detect_first_speech_start: ok({ first_speech_start: 4, scan_duration_sec: 30 }), select_transcript_text_files: ok(["/rec/text.txt"]), ...more });
    replies.$transcripts.t1.activityAnalysis = JSON.stringify(storedScan);
    return replies;
  };
  const asrDialog = (page) => page.locator("[data-asr-import-dialog]");

  it("Auto-align with ASR opens at the import step offering the file; 300 spoken words match the closing phrase, 299 do not; the speech start is stored with the scan kept", () =>
    withSetup(asrReplies({ read_text_file: [ok(spokenText(300)), ok(spokenText(299))] }), async ({ page }) => {
      await panel(page).getByRole("button", { name: "Auto-align with ASR" }).click();
      const dialog = asrDialog(page);
      await dialog.locator("[data-asr-needs-file]").waitFor({ timeout: WAIT_MS });
      assert.equal(await dialog.getAttribute("data-asr-import-dialog"), "import");
      await dialog.getByRole("button", { name: /Import existing transcript/ }).click();
      await dialog.locator("[data-asr-preview]").waitFor({ timeout: WAIT_MS });
      assert.equal(await dialog.locator("[data-asr-preview-count]").textContent(), "300 words · plain prose");
      assert.equal(await dialog.locator("[data-asr-opening]").inputValue(), spokenText(10));
      assert.equal(await dialog.locator("[data-asr-match-closing]").isChecked(), true);
      assert.equal(await dialog.locator("[data-asr-closing]").inputValue(), spokenText(300).split(" ").slice(-10).join(" "));
      // the windows from the detected start: 4 s on, 45 s long but inside the 30 s recording
      assert.equal(await dialog.getByLabel("Start snip begin (s)").inputValue(), "4");
      assert.equal(await dialog.getByLabel("Start snip end (s)").inputValue(), "30");
      assert.equal(await dialog.locator("[data-asr-source]").textContent(), "Source: /rec/text.txt");
      const stored = JSON.parse((await fakeCalls(page, "update_transcript_activity_analysis")).at(-1).args.activityAnalysis);
      assert.deepEqual({ ...stored, recordingStartTime: typeof stored.recordingStartTime }, { ...storedScan, firstSpeechStart: 4, recordingStartTime: "string" });

      await dialog.getByRole("button", { name: "Back" }).click();
      await dialog.getByRole("button", { name: /Import existing transcript/ }).click();
      await dialog.locator("[data-asr-preview-count]").getByText("299 words · plain prose").waitFor({ timeout: WAIT_MS });
      assert.equal(await dialog.locator("[data-asr-match-closing]").isChecked(), false);
      assert.equal(await dialog.locator("[data-asr-closing]").count(), 0);
    }));

  it("Use auto-align (ASR) in the bind dialog switches to it; the thresholds open; a failed recognition shows its text and stays on the import step", () =>
    withSetup(
      asrReplies({
        read_text_file: ok("THE_COURT_: All rise.\nMR_SMITH_: Thank you."),
        get_file_size: ok(100),
        extract_audio_segment: { ok: false, error: "ffmpeg: cannot cut /rec/hearing.mp3" },
      }),
      async ({ page }) => {
        const bind = await openBind(page);
        await bind.getByRole("button", { name: "Use auto-align (ASR)" }).click();
        const dialog = asrDialog(page);
        await dialog.locator("[data-asr-needs-file]").waitFor({ timeout: WAIT_MS });
        assert.equal(await bind.count(), 0);
        await dialog.getByRole("button", { name: /Import existing transcript/ }).click();
        await dialog.locator("[data-asr-preview]").waitFor({ timeout: WAIT_MS });
        assert.equal(await dialog.locator("[data-asr-preview-count]").textContent(), "4 words · 2 speaker blocks detected");
        assert.equal(await dialog.locator("[data-asr-opening]").inputValue(), "All rise. Thank you.");
        await dialog.getByRole("button", { name: "▸ Advanced alignment thresholds" }).click();
        assert.deepEqual(await dialog.locator("[data-asr-thresholds] label > span").allTextContents(), [
          "Fuzzy match (default)",
          "Fuzzy match (long words)",
          "Fuzzy match (medium words)",
          "Min match confidence",
          "Max ASR skips",
          "Peak snap tolerance (s)",
        ]);
        assert.equal(await dialog.getByLabel("Max ASR skips").inputValue(), "8");
        await dialog.getByRole("button", { name: "Run start/end alignment" }).click();
        await dialog.locator("[data-dialog-error]").waitFor({ timeout: WAIT_MS });
        assert.equal(await dialog.locator("[data-dialog-error]").textContent(), "ffmpeg: cannot cut /rec/hearing.mp3");
        assert.equal(await dialog.getAttribute("data-asr-import-dialog"), "import");
        assert.equal(await page.locator(SHOWN_WORDS).count(), 0);
      },
    ));
});
