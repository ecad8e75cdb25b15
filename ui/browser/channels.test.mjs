// The editor page's channel configuration in headless Chromium against the fake bridge: the
// 400 ms write after a mixer change with the volume prompt it opens, and the label sync on open.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { fakeCalls, START_REPLIES, useSharedBrowser, WAIT_MS, withPageOn } from "./harness.mjs";

const shared = useSharedBrowser();
const ok = (value = null) => ({ ok: true, value });
const peaks = (duration, bins = 100) => ({ bins, duration, min: Array(bins).fill(-0.5), max: Array(bins).fill(0.5) });
const word = (text, start, channel, speaker) => ({ start, end: start + 0.4, word: text, speaker, channel });
const channelFiles = JSON.stringify({ allMixPath: "/rec/mix.mp3", channelPaths: ["/rec/ch0.wav", "/rec/ch1.wav"], totalDurationSec: 30 });

function editorReplies(row, more = {}) {
  return {
    ...START_REPLIES,
    $transcripts: { t1: { id: "t1", filename: "hearing.mp3", status: "COMPLETED", fileUrl: "/rec/mix.mp3", channelFiles, duration: 30, ...row } },
    get_transcript_heavy_blobs: ok({}),
    get_audio_chunks: ok([]),
    get_waveform_peaks: ok(peaks(30)),
    ensure_tavik_document: ok(null),
    schedule_tavik_document_sync: ok(),
    update_transcript_review_metadata: ok(),
    update_transcript_activity_analysis: ok(),
    update_transcript_channel_config: ok(),
    update_transcript_data: ok(),
    scan_speech_activity: ok({ speech_segments: [], silence_periods: [], activity_intervals: [], first_speech_start: 0, method: "earshot" }),
    compute_and_save_waveform_peaks: ok(peaks(30)),
    compute_and_save_all_channel_peaks: ok({}),
    ...more,
  };
}

const withEditor = (replies, body) =>
  withPageOn(shared.browser, "/zevuzoreduz/t1", replies, async (opened) => {
    await opened.page.locator('[data-editor-page="t1"]').waitFor({ timeout: WAIT_MS });
    await body(opened);
  });

const callCount = (page, name) => page.evaluate((n) => globalThis.__tavikFakeBridge.calls.filter((c) => c.name === n).length, name);

describe("channel configuration on the editor page", { concurrency: true }, () => {
  it("a mixer change from 100 % to 160 % is written once, 400 ms after the move, then asks in the large prompt", () => {
    const config = JSON.stringify([
      { index: 0, label: "Judge", enabled: true, volume: 1 },
      { index: 1, label: "Witness", enabled: true, volume: 1 },
    ]);
    const rawJson = JSON.stringify([word("Good", 0.5, 0, "Judge"), word("morning", 1, 1, "Witness")]);
    return withEditor(editorReplies({ channelConfig: config, rawJson }), async ({ page }) => {
      const slider = page.getByRole("slider", { name: "Volume for Witness" }).first();
      await slider.waitFor({ timeout: WAIT_MS });
      // the engine's own fill settles first
      await page.waitForTimeout(800);
      const before = await callCount(page, "update_transcript_channel_config");
      await slider.focus();
      await slider.fill("1.6");
      const moved = Date.now();
      await slider.dispatchEvent("mouseup");
      await page.waitForTimeout(250);
      assert.equal(await callCount(page, "update_transcript_channel_config"), before, "written before 400 ms");
      const prompt = page.getByRole("dialog", { name: "Volume changed a lot" });
      await prompt.waitFor({ timeout: WAIT_MS });
      assert.ok(Date.now() - moved >= 400);
      const writes = (await fakeCalls(page, "update_transcript_channel_config")).slice(before);
      assert.equal(writes.length, 1);
      assert.equal(writes[0].args.id, "t1");
      assert.deepEqual(JSON.parse(writes[0].args.channelConfig).map((c) => [c.index, c.volume]), [[0, 1], [1, 1.6]]);
      assert.match(await prompt.textContent(), /Witness changed by 60%\. Current gain is 160%\./);
      await prompt.getByRole("button", { name: "Just listening" }).click();
      assert.equal(await prompt.count(), 0);
    });
  });

  it("a stored label on channel 0 relabels its SPEAKER_00 words once on open, the other channel's words unchanged", () => {
    const config = JSON.stringify([
      { index: 0, label: "Judge", enabled: true, volume: 1 },
      { index: 1, label: "Channel 2", enabled: true, volume: 1 },
    ]);
    const rawJson = JSON.stringify([word("Good", 0.5, 0, "SPEAKER_00"), word("morning", 1, 1, "SPEAKER_01"), word("all", 1.5, 0, "SPEAKER_00")]);
    return withEditor(editorReplies({ channelConfig: config, rawJson }), async ({ page }) => {
      await page.waitForFunction(() => globalThis.__tavikFakeBridge.calls.some((c) => c.name === "update_transcript_data"), null, { timeout: WAIT_MS });
      await page.waitForTimeout(1000);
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
});
