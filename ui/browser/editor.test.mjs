// The editor page in headless Chromium against the fake bridge: what it loads and stores on open,
// the document-sync events, the stitched mix peaks, the TRM playback repair and the channel
// configuration (the 400 ms write after a mixer change with its prompt, the label sync on open).
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { afterFrames, callCount, emitCoreEvent, fakeCalls, openToolsSection, shownWords, START_REPLIES, useSharedBrowser, WAIT_MS, waitForCall, withEditor, withPageOn } from "./harness.mjs";

const shared = useSharedBrowser();
const ok = (value = null) => ({ ok: true, value });
const words = JSON.stringify([
  { start: 0.5, end: 0.9, word: "Good", speaker: "A" },
  { start: 1, end: 1.4, word: "morning", speaker: "A" },
]);
const peaks = (duration, bins = 100) => ({ bins, duration, min: Array(bins).fill(-0.5), max: Array(bins).fill(0.5) });

/** What every editor open is answered; `row` becomes the stateful transcript "t1". */
function editorReplies(row, more = {}) {
  return {
    ...START_REPLIES,
    $transcripts: { t1: { id: "t1", filename: "hearing.mp3", status: "COMPLETED", rawJson: words, ...row } },
    get_transcript_heavy_blobs: ok({}),
    get_audio_chunks: ok([]),
    get_waveform_peaks: ok(peaks(30)),
    ensure_tavik_document: ok(null),
    schedule_tavik_document_sync: ok(),
    update_transcript_review_metadata: ok(),
    update_transcript_duration: ok(),
    update_transcript_activity_analysis: ok(),
    scan_speech_activity: ok({ speech_segments: [{ start: 0.5, end: 1.4 }], silence_periods: [], activity_intervals: [], first_speech_start: 0.5, method: "earshot" }),
    compute_and_save_waveform_peaks: ok(peaks(30)),
    compute_and_save_all_channel_peaks: ok({}),
    ...more,
  };
}

describe("opening a transcript", { concurrency: true }, () => {
  it("a row without duration whose channel files total 1800 s stores duration 1800", () =>
    withEditor(shared.browser, "t1", editorReplies({ fileUrl: "/rec/hearing.mp3", channelFiles: JSON.stringify({ allMixPath: "/rec/hearing.mp3", totalDurationSec: 1800 }) }), async ({ page }) => {
      await waitForCall(page, "update_transcript_duration");
      assert.deepEqual((await fakeCalls(page, "update_transcript_duration")).map((c) => c.args), [{ id: "t1", duration: 1800 }]);
      // the stored words show, and the row's audio plays from the loopback file server
      assert.deepEqual(await shownWords(page), ["Good", "morning"]);
      const src = await page.locator("[data-main-audio]").getAttribute("src");
      assert.equal(src, "http://127.0.0.1:17620/files?path=%2Frec%2Fhearing.mp3&secret=fake-media-secret");
    }));

  it("a row whose only audio is a TRM source path asks for the playback repair once", () =>
    withEditor(
      shared.browser,
      "t1",
      editorReplies(
        { sourceFilePath: "/rec/court.trm" },
        { get_waveform_peaks: ok(null), ensure_trm_playback_assets: ok({ repaired: false, message: "no channel files" }) },
      ),
      async ({ page }) => {
        await waitForCall(page, "ensure_trm_playback_assets");
        await page.locator("[data-audio-load-error]").waitFor({ timeout: WAIT_MS });
        // both the audio and the peaks load asked; only the first reached the core: the peaks
        // load asks once its stored peaks are read, and goes on from there without a timer
        await waitForCall(page, "get_waveform_peaks");
        await afterFrames(page);
        assert.equal(await callCount(page, "ensure_trm_playback_assets"), 1);
        assert.equal(await callCount(page, "compute_and_save_waveform_peaks"), 0);
      },
    ));

  it("stored channel peaks that fit the channel files are not computed again by an open in a fresh session", async () => {
    const channelFiles = JSON.stringify({ allMixPath: "/pkg/mix.m4a", channelPaths: ["/pkg/ch0.m4a", "/pkg/ch1.m4a"], totalDurationSec: 30 });
    const computations = [];
    // each open is a new page: its session storage starts empty, as after a restart
    for (const stored of [null, JSON.stringify({ 0: peaks(30), 1: peaks(30) })]) {
      await withEditor(
        shared.browser,
        "t1",
        editorReplies({ fileUrl: "/pkg/mix.m4a", duration: 30, channelFiles, ...(stored ? { channelPeaksJson: stored } : {}) }),
        async ({ page }) => {
          await waitForCall(page, "get_transcript_heavy_blobs");
          // the first open computes; the second has had its heavy columns read when it would have asked
          if (!stored) await waitForCall(page, "compute_and_save_all_channel_peaks");
          await page.locator("[data-heavy-columns*='channelPeaksJson']").waitFor({ timeout: WAIT_MS, state: stored ? "attached" : "detached" });
          await afterFrames(page);
          computations.push(await callCount(page, "compute_and_save_all_channel_peaks"));
        },
      );
    }
    assert.deepEqual(computations, [1, 0]);
  });

  it("stitched peaks 2 s shorter than the chunk timeline are computed again and saved", () => {
    const chunk = (i) => ({ channelIndex: -1, chunkIndex: i, filePath: `/lib/mix_${i}.mp3`, globalStartSec: i * 600, globalEndSec: (i + 1) * 600, durationSec: 600 });
    return withEditor(
      shared.browser,
      "t1",
      editorReplies(
        { fileUrl: "/rec/court.trm" },
        {
          get_audio_chunks: ok([chunk(0), chunk(1)]),
          get_waveform_peaks: ok(peaks(1198)),
          compute_stitched_waveform_peaks_for_mix_chunks: ok(peaks(1200, 1000)),
          save_waveform_peaks: ok(),
        },
      ),
      async ({ page }) => {
        await waitForCall(page, "save_waveform_peaks");
        const [stitch] = await fakeCalls(page, "compute_stitched_waveform_peaks_for_mix_chunks");
        assert.deepEqual(stitch.args, { chunkFilePaths: ["/lib/mix_0.mp3", "/lib/mix_1.mp3"], channelIndex: 0, binsPerChunk: 500 });
        const [saved] = await fakeCalls(page, "save_waveform_peaks");
        assert.equal(saved.args.duration, 1200);
        assert.equal(saved.args.bins, 1000);
        // the signature is kept for the session, and the first mix chunk is what plays
        assert.equal(await page.evaluate(() => sessionStorage.getItem("tavik_proof_mix_wave_paths_t1")), "/lib/mix_0.mp3|/lib/mix_1.mp3");
        assert.equal(new URL(await page.locator("[data-main-audio]").getAttribute("src")).searchParams.get("path"), "/lib/mix_0.mp3");
      },
    );
  });
});

// Alone, because the pages of one browser share their storage and every editor writes the flag.
describe("audio-first open", () => {
  it("an audio-first open stores the listen trail off, though it was on", () =>
    withPageOn(shared.browser, "/zevuzoreduz", editorReplies({ fileUrl: "/rec/hearing.mp3" }), async ({ page }) => {
      await page.locator("[data-list-page]").waitFor({ timeout: WAIT_MS });
      await page.evaluate(() => localStorage.setItem("tavik-proofreader-listen-trail", "1"));
      // in-app navigation, so no page load is cut short
      await page.evaluate(() => {
        history.pushState(null, "", "/audio-player/t1");
        dispatchEvent(new PopStateEvent("popstate"));
      });
      await page.locator('[data-editor-page="t1"]').waitFor({ timeout: WAIT_MS });
      assert.equal(await page.evaluate(() => localStorage.getItem("tavik-proofreader-listen-trail")), "0");
      assert.equal(await page.locator("[data-editor-page]").getAttribute("data-listen-trail"), "off");
    }));
});

describe("document sync", { concurrency: true }, () => {
  it("an event for another transcript changes nothing; one for this transcript reads the row again", () =>
    withEditor(shared.browser, "t1", editorReplies({ fileUrl: "/rec/hearing.mp3" }), async ({ page }) => {
      await page.waitForFunction(() => globalThis.__tavikFakeBridge.listenerCount("tavik-document-synced") > 0);
      await openToolsSection(page, "status");
      const reads = await callCount(page, "get_transcript_for_editor");
      // the other transcript's event comes first: by the time this one's error shows, a read or
      // a status line it caused would have come too
      await emitCoreEvent(page, "tavik-document-synced", { transcriptId: "other", path: "/x.tavik" });
      await emitCoreEvent(page, "tavik-document-sync-error", { transcriptId: "t1", error: "disk full" });
      await page.waitForFunction(() => document.querySelector("[data-save-status-line]")?.textContent === "Document sync failed: disk full");
      assert.equal(await callCount(page, "get_transcript_for_editor"), reads);
      // what the store now holds is what the page shows after the event
      await page.evaluate(() => {
        globalThis.__tavikFakeBridge.rows.t1.rawJson = JSON.stringify([{ start: 0.5, end: 0.9, word: "Evening", speaker: "A" }]);
      });
      await emitCoreEvent(page, "tavik-document-synced", { transcriptId: "t1", path: "/x.tavik" });
      await waitForCall(page, "get_transcript_for_editor", reads + 1);
      await page.waitForFunction(() => document.querySelector("[data-proofreader-global-word-idx]")?.textContent.trim() === "Evening");
      assert.equal(await page.locator("[data-save-status-line]").textContent(), "Document synced");
    }));

  it("a reread row with another audio path switches the source and plays on from where it was", () =>
    withEditor(shared.browser, "t1", editorReplies({ fileUrl: "/rec/hearing.mp3" }), async ({ page }) => {
      const audio = page.locator("[data-main-audio]");
      await audio.evaluate((a) => new Promise((r) => (a.readyState >= 1 ? r() : a.addEventListener("loadedmetadata", r))));
      await page.getByRole("button", { name: "Play", exact: true }).click();
      await page.getByRole("button", { name: "Pause", exact: true }).waitFor({ timeout: WAIT_MS });
      await audio.evaluate((a) => (a.currentTime = 2));
      // the package sync rebinds the row to its extracted copy; the event makes the page read it
      await page.evaluate(() => (globalThis.__tavikFakeBridge.rows.t1.fileUrl = "/rec/hearing_tavik_assets/hearing.flac"));
      await emitCoreEvent(page, "tavik-document-synced", { transcriptId: "t1", path: "/rec/hearing.tavik" });
      await page.waitForFunction(() => document.querySelector("[data-main-audio]")?.src.includes("hearing.flac&"), null, { timeout: WAIT_MS });
      await page.waitForFunction(() => document.querySelector("[data-main-audio]").currentTime >= 1.9, null, { timeout: WAIT_MS });
      assert.equal(await audio.evaluate((a) => a.paused), false);
    }));

  it("leaving the page unmounts its listeners and brings the console launcher back", () =>
    withEditor(shared.browser, "t1", editorReplies({ fileUrl: "/rec/hearing.mp3" }), async ({ page }) => {
      await page.waitForFunction(() => globalThis.__tavikFakeBridge.listenerCount("tavik-document-synced") > 0);
      assert.equal(await page.locator("[data-debug-console-launcher]").count(), 0);
      await page.getByRole("button", { name: "Go to transcripts list" }).click();
      await page.locator("[data-list-page]").waitFor({ timeout: WAIT_MS });
      assert.equal(await page.evaluate(() => globalThis.__tavikFakeBridge.listenerCount("tavik-document-synced")), 0);
      await page.locator("[data-debug-console-launcher]").waitFor({ timeout: WAIT_MS });
    }));
});

describe("load failures", { concurrency: true }, () => {
  it("a missing row shows the error screen with the way back", () =>
    withPageOn(shared.browser, "/zevuzoreduz/gone", { ...START_REPLIES, get_transcript_for_editor: ok(null) }, async ({ page }) => {
      const screen = page.locator("[data-editor-error]");
      await screen.waitFor({ timeout: WAIT_MS });
      assert.equal(await screen.getByRole("heading").textContent(), "Error");
      assert.match(await screen.textContent(), /Transcript not found/);
      // the header's loading spinner ends with the load
      assert.equal(await page.locator("[data-navbar-editor-header] [role=status]").count(), 0);
      await page.getByRole("link", { name: "Back to Zevuzoreduz" }).click();
      await page.locator("[data-list-page]").waitFor({ timeout: WAIT_MS });
    }));
});

describe("edit history", { concurrency: true }, () => {
  it("a stored history of five with three applied: the counter, the marker, and Undo with its persist", () => {
    const snapshot = (n) => [{ start: 0.5, end: 0.9, word: `v${n}`, speaker: "A", punctuation: "", isFiller: false, isCorrected: false }];
    const entries = [1, 2, 3, 4, 5].map((n) => ({
      id: `eh_${n}`,
      editTime: "2026-12-15T10:00:00.000Z",
      editType: "TEXT_CORRECTION",
      description: `edit ${n}`,
      wordsBefore: snapshot(n - 1),
      wordsAfter: snapshot(n),
      meta: { anchorSec: 0.5 },
    }));
    const history = JSON.stringify({ version: 1, baselineWords: snapshot(0), entries, undoIndex: 3 });
    return withEditor(shared.browser, "t1", editorReplies({ fileUrl: "/rec/hearing.mp3", rawJson: JSON.stringify(snapshot(3)), editHistoryJson: history }, { update_transcript_data: ok() }), async ({ page }) => {
      // the history sits in its tools section, closed by default
      await page.locator('[data-proofreader-tools-section="history"] [data-tools-section-header]').click();
      const panel = page.locator("[data-edit-history-panel]");
      assert.equal(await panel.locator("[data-edit-history-counter]").textContent(), "3 / 5 applied");
      // newest first: the third edit is the third row from the bottom, and it is the current one
      assert.deepEqual(await panel.locator("[data-edit-history-entry]").evaluateAll((rows) => rows.map((r) => r.dataset.editHistoryEntry)), ["eh_5", "eh_4", "eh_3", "eh_2", "eh_1"]);
      assert.equal(await panel.locator('[data-edit-history-entry="eh_3"] [data-edit-history-current]').count(), 1);
      assert.equal(await panel.locator("[data-edit-history-current]").count(), 1);
      const undo = panel.getByRole("button", { name: "Undo" });
      // the click's time on the page's clock, to compare with the write's
      await undo.evaluate((e) => e.addEventListener("click", () => (globalThis.__clickedAt = performance.now())));
      await undo.click();
      await page.waitForFunction(() => document.querySelector("[data-proofreader-global-word-idx]")?.textContent.trim() === "v2");
      assert.equal(await panel.locator("[data-edit-history-counter]").textContent(), "2 / 5 applied");
      // every review write carries the history the page holds; the one with undoIndex 2 comes 2000 ms after the click
      const writtenAt = () =>
        globalThis.__tavikFakeBridge.calls.find((c) => c.name === "update_transcript_review_metadata" && JSON.parse(c.args.editHistoryJson ?? "{}").undoIndex === 2)?.at;
      const written = await page.waitForFunction(writtenAt, null, { timeout: WAIT_MS });
      const after = (await written.jsonValue()) - (await page.evaluate(() => globalThis.__clickedAt));
      assert.ok(after >= 1990, `persisted ${Math.round(after)} ms after the click`);
      // the undone words are saved as the page's words
      await waitForCall(page, "update_transcript_data");
      assert.equal((await fakeCalls(page, "update_transcript_data"))[0].args.fullText, "v2");
    });
  });
});

describe("the matter section", () => {
  it("a completed 200-word transcript is analysed 1800 ms after it opens; Re-analyse runs again", () => {
    const spoken = Array.from({ length: 200 }, (_, i) => ({ start: i * 0.5, end: i * 0.5 + 0.4, word: `word${i}`, speaker: "A" }));
    const llm = (text) => ok({ text, predictionId: "p1", model: "default" });
    const entities = JSON.stringify({ court: "Magistrates Court", judge: "Smith J", matter: null, prosecutor: null, defence: null, names: ["Jones"], locations: [] });
    // the summary request is sent first, then the entities request; the second run gets the second summary
    const replies = editorReplies(
      { rawJson: JSON.stringify(spoken) },
      {
        run_replicate_llm: [llm("First summary of the mention."), llm(entities), llm("Second summary after re-analysis."), llm(entities)],
        append_transcript_usage_events: ok({ eventCount: 1 }),
        append_transcript_timing_event: ok(),
      },
    );
    return withEditor(shared.browser, "t1", replies, async ({ page }) => {
      await openToolsSection(page, "matter");
      const section = page.locator('[data-proofreader-tools-section="matter"]');
      await section.locator("[data-matter-intel-panel]").waitFor({ timeout: WAIT_MS });
      await section.locator("[data-matter-summary]").filter({ hasText: "First summary of the mention." }).waitFor({ timeout: WAIT_MS });
      // the first request comes 1800 ms after the transcript arrived, on the page's own clock
      // (the exact wait is checked with fake timers in matterIntel.test.ts)
      const [opened] = await fakeCalls(page, "get_transcript_for_editor");
      const [asked] = await fakeCalls(page, "run_replicate_llm");
      assert.ok(asked.at - opened.at >= 1790, `requested ${Math.round(asked.at - opened.at)} ms after the transcript was read`);
      await waitForCall(page, "update_transcript_case_metadata");
      const [saved] = await fakeCalls(page, "update_transcript_case_metadata");
      const meta = JSON.parse(saved.args.caseMetadata);
      assert.match(meta.aiMatterIntel.sourceTextHash, /^[0-9a-f]{1,8}$/);
      assert.equal(meta.aiMatterIntel.sourceWordCount, 200);
      assert.equal(meta.judge, "Smith J");
      assert.equal(await section.getByLabel("Judge").inputValue(), "Smith J");

      await section.getByRole("button", { name: "Re-analyse" }).click();
      await section.locator("[data-matter-summary]").filter({ hasText: "Second summary after re-analysis." }).waitFor({ timeout: WAIT_MS });
      assert.equal(await callCount(page, "run_replicate_llm"), 4);
      await waitForCall(page, "update_transcript_case_metadata", 2);
      const second = JSON.parse((await fakeCalls(page, "update_transcript_case_metadata"))[1].args.caseMetadata);
      assert.equal(second.aiMatterIntel.sourceTextHash, meta.aiMatterIntel.sourceTextHash);
      assert.equal(second.aiMatterIntel.summary, "Second summary after re-analysis.");
    });
  });
});

const word = (text, start, channel, speaker) => ({ start, end: start + 0.4, word: text, speaker, channel });
const channelRow = (channelConfig, rawJson) => ({
  fileUrl: "/rec/mix.mp3",
  duration: 30,
  channelFiles: JSON.stringify({ allMixPath: "/rec/mix.mp3", channelPaths: ["/rec/ch0.wav", "/rec/ch1.wav"], totalDurationSec: 30 }),
  channelConfig,
  rawJson,
});
const channelWrites = { update_transcript_channel_config: ok(), update_transcript_data: ok() };

describe("channel configuration on the editor page", { concurrency: true }, () => {
  // two channels at 100 %, one word on each
  const judgeAndWitness = () =>
    editorReplies(
      channelRow(
        JSON.stringify([
          { index: 0, label: "Judge", enabled: true, volume: 1 },
          { index: 1, label: "Witness", enabled: true, volume: 1 },
        ]),
        JSON.stringify([word("Good", 0.5, 0, "Judge"), word("morning", 1, 1, "Witness")]),
      ),
      channelWrites,
    );
  it("a mixer change from 100 % to 160 % is written once, 400 ms after the move, then asks in the large prompt", () => {
    return withEditor(shared.browser, "t1", judgeAndWitness(), async ({ page }) => {
      const slider = page.getByRole("slider", { name: "Volume for Witness" }).first();
      await slider.waitFor({ timeout: WAIT_MS });
      // the engine's own fill settles first
      await page.waitForTimeout(800);
      const before = await callCount(page, "update_transcript_channel_config");
      await slider.focus();
      // the move's time on the page's clock, to compare with the write's
      await slider.evaluate((e) => e.addEventListener("input", () => (globalThis.__movedAt = performance.now())));
      await slider.fill("1.6");
      await slider.dispatchEvent("mouseup");
      const prompt = page.getByRole("dialog", { name: "Volume changed a lot" });
      await prompt.waitFor({ timeout: WAIT_MS });
      const writes = (await fakeCalls(page, "update_transcript_channel_config")).slice(before);
      assert.equal(writes.length, 1);
      const movedAt = await page.evaluate(() => globalThis.__movedAt);
      assert.ok(writes[0].at - movedAt >= 395, `written ${Math.round(writes[0].at - movedAt)} ms after the move`);
      assert.equal(writes[0].args.id, "t1");
      assert.deepEqual(JSON.parse(writes[0].args.channelConfig).map((c) => [c.index, c.volume]), [[0, 1], [1, 1.6]]);
      assert.match(await prompt.textContent(), /Witness changed by 60%\. Current gain is 160%\./);
      await prompt.getByRole("button", { name: "Just listening" }).click();
      assert.equal(await prompt.count(), 0);
    });
  });

  it("with the options' re-transcribe prompt switched off, a saved volume change is written and asks nothing", () => {
    return withEditor(shared.browser, "t1", judgeAndWitness(), async ({ page }) => {
      const slider = page.getByRole("slider", { name: "Volume for Witness" }).first();
      await slider.waitFor({ timeout: WAIT_MS });
      await page.waitForTimeout(800);
      await openToolsSection(page, "options");
      await page.getByRole("checkbox", { name: /Prompt re-transcribe after volume save/ }).uncheck();
      const before = await callCount(page, "update_transcript_channel_config");
      await slider.focus();
      await slider.fill("1.6");
      await slider.dispatchEvent("mouseup");
      await waitForCall(page, "update_transcript_channel_config", before + 1);
      // with the prompt on it opens once the write is answered, without a timer
      await afterFrames(page);
      assert.equal(await page.locator("[data-channel-volume-prompt]").count(), 0);
    });
  });

  it("a stored label on channel 0 relabels its SPEAKER_00 words once on open, the other channel's words unchanged", () => {
    const config = JSON.stringify([
      { index: 0, label: "Judge", enabled: true, volume: 1 },
      { index: 1, label: "Channel 2", enabled: true, volume: 1 },
    ]);
    const rawJson = JSON.stringify([word("Good", 0.5, 0, "SPEAKER_00"), word("morning", 1, 1, "SPEAKER_01"), word("all", 1.5, 0, "SPEAKER_00")]);
    return withEditor(shared.browser, "t1", editorReplies(channelRow(config, rawJson), channelWrites), async ({ page }) => {
      await waitForCall(page, "update_transcript_data");
      // the write is answered and the page takes the relabelled words (it then asks for the
      // document's sync): a relabel run again on them would write once more in that commit
      const [first] = await fakeCalls(page, "update_transcript_data");
      await page.waitForFunction(
        (at) => globalThis.__tavikFakeBridge.calls.some((c) => c.name === "schedule_tavik_document_sync" && c.at > at),
        first.at,
        { timeout: WAIT_MS },
      );
      await afterFrames(page);
      const writes = await fakeCalls(page, "update_transcript_data");
      assert.equal(writes.length, 1);
      const saved = JSON.parse(writes[0].args.rawJson);
      assert.deepEqual(saved.map((w) => [w.word, w.channel, w.speaker]), [
        ["Good", 0, "Judge"],
        ["morning", 1, "SPEAKER_01"],
        ["all", 0, "Judge"],
      ]);
    });
  });

  it("the waveform selection menu steps the first enabled channel or every enabled one by 10 %, held at 2", () => {
    const config = JSON.stringify([
      { index: 0, label: "Judge", enabled: true, volume: 1.95 },
      { index: 1, label: "Witness", enabled: true, volume: 1 },
    ]);
    const rawJson = JSON.stringify([word("Good", 0.5, 0, "Judge"), word("morning", 1, 1, "Witness")]);
    return withEditor(shared.browser, "t1", editorReplies(channelRow(config, rawJson), channelWrites), async ({ page }) => {
      await page.getByRole("slider", { name: "Volume for Witness" }).first().waitFor({ timeout: WAIT_MS });
      await page.waitForTimeout(800);
      const canvas = page.locator("[data-transport-waveform] canvas").first();
      const box = await canvas.boundingBox();
      const y = box.y + box.height / 2;
      await page.mouse.move(box.x + box.width * 0.3, y);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width * 0.4, y, { steps: 4 });
      await page.mouse.up();
      const menu = page.locator("[data-app-proofreader-selection-menu-portal] [data-selection-menu]");
      await menu.waitFor({ timeout: WAIT_MS });
      assert.match(await menu.innerText(), /Volume \+\/-10%\s+Judge \+10%\s+Judge -10%\s+All enabled \+10%\s+All enabled -10%/);
      const volumes = async (count) => {
        await waitForCall(page, "update_transcript_channel_config", count);
        return JSON.parse((await fakeCalls(page, "update_transcript_channel_config"))[count - 1].args.channelConfig).map((c) => [c.index, c.volume]);
      };
      const before = await callCount(page, "update_transcript_channel_config");
      await menu.getByRole("button", { name: "Judge +10%" }).click();
      await menu.waitFor({ state: "detached", timeout: WAIT_MS });
      assert.deepEqual(await volumes(before + 1), [[0, 2], [1, 1]]);
      await page.mouse.click(box.x + box.width * 0.35, y, { button: "right" });
      await menu.getByRole("button", { name: "All enabled -10%" }).click();
      assert.deepEqual(await volumes(before + 2), [[0, 1.9], [1, 0.9]]);
    });
  });
});

describe("the editor from the keyboard alone", { concurrency: true }, () => {
  it("a Tab walk from the page's top reaches the transcript within 20 stops, past no control of the closed insights drawer", () =>
    withEditor(shared.browser, "t1", editorReplies({}), async ({ page }) => {
      await page.locator('[data-proofreader-global-word-idx="1"]').waitFor({ timeout: WAIT_MS });
      await page.evaluate(() => document.activeElement?.blur());
      const stops = [];
      for (let i = 0; i < 20; i += 1) {
        await page.keyboard.press("Tab");
        const stop = await page.evaluate(() => {
          const el = document.activeElement;
          return { inTranscript: !!el?.closest('[data-proofreader-unified-transcript="true"]'), inDrawer: !!el?.closest("[data-insights-panel]"), text: `${el?.tagName} ${el?.textContent?.trim().slice(0, 20) ?? ""}` };
        });
        stops.push(stop);
        if (stop.inTranscript) break;
      }
      assert.deepEqual(stops.filter((s) => s.inDrawer), []);
      assert.ok(stops.at(-1).inTranscript, `stops: ${stops.map((s) => s.text).join(" | ")}`);
    }));

  it("F2 on the lit word starts editing it, with the caret after it", () =>
    withEditor(shared.browser, "t1", editorReplies({}), async ({ page }) => {
      const word = page.locator('[data-proofreader-global-word-idx="1"]');
      await word.click();
      await page.locator('[data-proofreader-pinned-word="1"][data-proofreader-global-word-idx="1"]').waitFor({ timeout: WAIT_MS });
      await page.keyboard.press("F2");
      await page.waitForFunction(() => document.activeElement?.getAttribute("contenteditable") === "true", null, { timeout: WAIT_MS });
      assert.equal(await page.locator('[data-proofreader-editing="true"]').getAttribute("data-proofreader-block-index"), "0");
      await page.keyboard.type("s");
      await page.waitForFunction(() => document.activeElement?.textContent === "Good mornings", null, { timeout: WAIT_MS });
    }));
});
