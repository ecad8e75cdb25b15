import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setInvokeBridge, type Transcript } from "../client";
import { recordingBridge } from "../testing/recordingBridge";
import { run } from "./document/testWords";
import { TranscriptRowOwner } from "./document/transcriptRowOwner";
import { WordsWriteBack } from "./document/writeBack";
import { parseActivityAnalysisFromTranscript } from "../common/activityAnalysis";
import { rowWritesOf } from "./document/rowWrites";
import { channelPeaksNeeded, createTrmRepair, scanActivity, startTranscription } from "./pageLoads";
import { awaitingBackgroundAudio, backfillDuration, chunkBoundaryTimes, effectiveDurationSec, pageChannelFiles, parseCheckpointList, transcriptArtifactIssues, zevuzoreduZaveStatusLine } from "./pageModel";
import { buildReviewMetadataPayload, ReviewMetadataWriter } from "./document/reviewMetadata";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  setInvokeBridge();
  vi.restoreAllMocks();
});

describe("TRM playback repair", () => {
  it("runs once per transcript per page; the second request answers without a command", async () => {
    const calls = recordingBridge({ ensure_trm_playback_assets: { repaired: true, message: "rebuilt" } });
    const repair = createTrmRepair();
    expect(await repair("t1")).toEqual({ repaired: true, message: "rebuilt" });
    expect(await repair("t1")).toEqual({ repaired: false, message: "already attempted" });
    await repair("t2");
    expect(calls.map((c) => c.args.transcriptId)).toEqual(["t1", "t2"]);
    // a new page instance repairs afresh
    await createTrmRepair()("t1");
    expect(calls).toHaveLength(3);
  });
});

describe("starting a transcription from the editor", () => {
  it("a start that fails after PROCESSING leaves the row in ERROR with the cause and tells the caller", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const calls = recordingBridge({ update_transcript_status: null, update_transcript_error: null, get_user_settings: () => Promise.reject("settings table is unreadable") });
    const started = startTranscription({ id: "t", fileUrl: "/r/a.mp3" }, "/r/a.mp3", rowWritesOf(new TranscriptRowOwner("t")), async () => null);
    const refused = expect(started).rejects.toBe("settings table is unreadable");
    await vi.advanceTimersByTimeAsync(100);
    await refused;
    expect(calls.filter((c) => c.name.startsWith("update_transcript_")).map((c) => [c.name, c.args])).toEqual([
      ["update_transcript_status", { id: "t", status: "PROCESSING" }],
      ["update_transcript_error", { id: "t", errorMessage: "settings table is unreadable" }],
    ]);
  });
});

describe("the speech scan on open", () => {
  it("a scan whose save is refused is kept for the visit, with the refusal's text", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    recordingBridge({
      scan_speech_activity: { speech_segments: [{ start: 0.5, end: 1.4 }], silence_periods: [], activity_intervals: [], first_speech_start: 0.5, method: "earshot" },
      update_transcript_activity_analysis: () => Promise.reject("database is locked"),
    });
    const owner = new TranscriptRowOwner("t");
    const scan = await scanActivity("/r/a.mp3", rowWritesOf(owner));
    expect(scan.saveError).toBe("database is locked");
    expect(scan.analysis.speechSegments).toHaveLength(1);
    // the page's copy holds it, unsaved, so no read takes it back
    expect(owner.isUnsaved("activityAnalysis")).toBe(true);
    expect(parseActivityAnalysisFromTranscript(owner.row)?.speechSegments).toEqual(scan.analysis.speechSegments);
  });
});

describe("channel peaks on open", () => {
  const peaks = (duration: number) => ({ bins: 3, duration, min: [-0.1, -0.2, -0.1], max: [0.1, 0.2, 0.1] });
  const two = { channelPaths: ["/pkg/ch0.m4a", "/pkg/ch1.m4a"], totalDurationSec: 60 };
  // each row: the stored peaks and whether the page computes them again
  const cases = [
    { what: "stored for every channel, of the files' length: none computed (a restart, paths the package rebound)", stored: { "0": peaks(60), "1": peaks(60.4) }, needed: false },
    { what: "one channel missing", stored: { "0": peaks(60) }, needed: true },
    { what: "none stored", stored: null, needed: true },
    { what: "one channel of another length (other files under the same names)", stored: { "0": peaks(60), "1": peaks(31) }, needed: true },
    { what: "one channel unreadable", stored: { "0": peaks(60), "1": { duration: 60, min: [], max: [] } }, needed: true },
  ];
  it.each(cases)("$what", ({ stored, needed }) => {
    expect(channelPeaksNeeded(two, stored)).toBe(needed);
  });
  it("no channel files: nothing to compute; files of unknown length take the stored peaks", () => {
    expect(channelPeaksNeeded({ channelPaths: [] }, null)).toBe(false);
    expect(channelPeaksNeeded({ channelPaths: ["/a.m4a"] }, { "0": peaks(12) })).toBe(false);
  });
});

describe("review-metadata payload", () => {
  const row: Transcript = {
    id: "t",
    caseTitle: "R v Smith",
    scheduledStartAt: "2024-01-15T09:30:00Z",
    progressPercent: 40,
    notesJson: JSON.stringify({ proofreaderSummary: "old", startTimeDetectionDismissed: true, textImport: { a: 1 } }),
    checkpointsJson: "[]",
  };
  const cases = [
    // a start patched as null clears it; without the key the row's start is carried
    { patch: { scheduledStartAt: null }, values: {}, expect: { scheduledStartAt: null, progressPercent: 40, caseTitle: "R v Smith" } },
    { patch: {}, values: {}, expect: { scheduledStartAt: "2024-01-15T09:30:00Z", progressPercent: 40 } },
    // a percent that is not a number keeps the row's; null clears it
    { patch: { progressPercent: Number.NaN }, values: {}, expect: { progressPercent: 40 } },
    { patch: { progressPercent: null }, values: {}, expect: { progressPercent: null } },
    // null for a text field carries the row's value
    { patch: { caseTitle: null, reviewerStatus: "proofread_complete" }, values: {}, expect: { caseTitle: "R v Smith", reviewerStatus: "proofread_complete", editHistoryJson: null } },
  ];
  it.each(cases)("patch $patch", ({ patch, values, expect: expected }) => {
    expect(buildReviewMetadataPayload(row, patch, values)).toMatchObject(expected);
  });

  it("the notes keep their other keys and take this visit's summary and dismissal", () => {
    const notes = (values: { sessionSummary?: string; startTimeDetectionDismissed?: boolean }) => JSON.parse(buildReviewMetadataPayload(row, {}, values).notesJson);
    expect(notes({})).toEqual({ proofreaderSummary: "old", startTimeDetectionDismissed: true, textImport: { a: 1 } });
    expect(notes({ sessionSummary: "new", startTimeDetectionDismissed: false })).toEqual({ proofreaderSummary: "new", textImport: { a: 1 } });
    expect(JSON.parse(buildReviewMetadataPayload({ id: "x", notesJson: "[1]" }, {}).notesJson)).toEqual({});
  });

  it("a cleared start goes out as the empty text and later writes carry what was written", async () => {
    const calls = recordingBridge({ update_transcript_review_metadata: null, schedule_tavik_document_sync: null });
    const writer = new ReviewMetadataWriter(new TranscriptRowOwner("t", row));
    await writer.setScheduledStartAt(null);
    await writer.write({ checkpointsJson: '[{"id":"a","time":1}]' });
    await writer.write({});
    const sent = calls.filter((c) => c.name === "update_transcript_review_metadata").map((c) => c.args);
    expect(sent.map((a) => a.scheduledStartAt)).toEqual(["", null, null]);
    expect(sent[2].checkpointsJson).toBe('[{"id":"a","time":1}]');
    await vi.advanceTimersByTimeAsync(1500);
    expect(calls.filter((c) => c.name === "schedule_tavik_document_sync")).toHaveLength(1);
  });

  it("a write sends a history only while the page holds a change of it that the store lacks", async () => {
    const calls = recordingBridge({ update_transcript_review_metadata: null });
    const writer = new ReviewMetadataWriter(new TranscriptRowOwner("t", { ...row, editHistoryJson: '{"version":2}', selectionHistoryJson: "[1]" }));
    await writer.write({ checkpointsJson: "[]" });
    await writer.write({ editHistoryJson: '{"version":3}' });
    await writer.write({ selectionHistoryJson: "[1,2]" });
    const sent = calls.filter((c) => c.name === "update_transcript_review_metadata").map((c) => [c.args.editHistoryJson, c.args.selectionHistoryJson]);
    expect(sent).toEqual([
      [null, null],
      ['{"version":3}', null],
      [null, "[1,2]"],
    ]);
  });

  it("the browser sample writes nothing", async () => {
    const calls = recordingBridge({});
    await new ReviewMetadataWriter(new TranscriptRowOwner(null)).setScheduledStartAt("2024-01-01T00:00:00Z");
    expect(calls).toEqual([]);
  });
});

describe("save status line", () => {
  const time = () => "10:15:30";
  const cases = [
    { status: { saveState: "saving", lastSavedAt: 1, documentSyncState: "synced" }, line: "Saving…" },
    { status: { saveState: "error", lastSavedAt: 1, documentSyncState: "syncing" }, line: "Save failed" },
    { status: { saveState: "saved", lastSavedAt: 1, documentSyncState: "syncing" }, line: "Saved 10:15:30 · Syncing document…" },
    { status: { saveState: "saved", lastSavedAt: 1, documentSyncState: "synced" }, line: "Saved 10:15:30 · Document synced" },
    { status: { saveState: "saved", lastSavedAt: 1, documentSyncState: "idle" }, line: "Saved 10:15:30" },
    { status: { saveState: "idle", lastSavedAt: null, documentSyncState: "error" }, line: "Document sync failed" },
    {
      status: { saveState: "saved", lastSavedAt: 1, documentSyncState: "error", documentSyncError: "Failed to create package: Permission denied" },
      line: "Saved 10:15:30 · Document sync failed: Failed to create package: Permission denied",
    },
    { status: { saveState: "idle", lastSavedAt: null, documentSyncState: "syncing" }, line: "Syncing document…" },
    { status: { saveState: "idle", lastSavedAt: null, documentSyncState: "idle" }, line: "" },
  ] as const;
  it.each(cases)("$line", ({ status, line }) => {
    expect(zevuzoreduZaveStatusLine(status, time)).toBe(line);
  });

  it("a refused sync request after a save reads 'Saved <time> · Document sync failed'", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    recordingBridge({ update_transcript_data: null, schedule_tavik_document_sync: () => Promise.reject("not available yet") });
    const wb = new WordsWriteBack({ transcriptId: "t" });
    wb.applyRow({ id: "t", rawJson: JSON.stringify(run("A", 2)) });
    await wb.changeWords(run("B", 2), { save: "now" });
    await vi.advanceTimersByTimeAsync(1500);
    expect(zevuzoreduZaveStatusLine(wb.currentStatus, time)).toBe("Saved 10:15:30 · Document sync failed: not available yet");
  });
});

describe("values derived from the row", () => {
  it("duration backfill: the channel files' total, else their duration, only for a row without one", () => {
    const cases: [Transcript, number | undefined][] = [
      [{ id: "a", channelFiles: '{"totalDurationSec":1800,"duration":12}' }, 1800],
      [{ id: "b", duration: 0, channelFiles: '{"duration":12}' }, 12],
      [{ id: "c", duration: 30, channelFiles: '{"totalDurationSec":1800}' }, undefined],
      [{ id: "d", channelFiles: "{" }, undefined],
    ];
    expect(cases.map(([row]) => backfillDuration(row))).toEqual(cases.map(([, v]) => v));
  });

  it("the player's duration is the largest candidate; number-like texts count", () => {
    const row: Transcript = { id: "t", duration: 100, channelFiles: '{"allMixPath":"/a.mp3","totalDurationSec":"140"}' };
    const inputs = { timelineSec: 120, row, files: pageChannelFiles(row), mixPeaks: null, channelPeaks: { 0: { bins: 2, duration: 130, min: [0, 0], max: [1, 1] } }, words: run("A", 3) };
    expect(effectiveDurationSec(inputs)).toBe(140);
    expect(effectiveDurationSec({ ...inputs, timelineSec: 0, row: { id: "t" }, files: { channelPaths: [] }, channelPeaks: null, words: [] })).toBeUndefined();
  });

  it("a TRM address without channel files is the mix", () => {
    expect(pageChannelFiles({ id: "t", fileUrl: "/r/A.TRM" })).toEqual({ allMixPath: "/r/A.TRM", channelPaths: [] });
    expect(pageChannelFiles({ id: "t", fileUrl: "/r/a.mp3", channelFiles: "{}" })).toEqual({ channelPaths: [] });
  });

  it("an audio-only row waits for its mix peaks, and for channel paths only when it is a TRM recording", () => {
    const peaks = { bins: 1, duration: 30, min: [0], max: [0] };
    const split = '{"allMixPath":"/r/mix.mp3","channelPaths":["/r/c0.mp3"]}';
    const cases: [Transcript, typeof peaks | null, boolean][] = [
      [{ id: "mp3", status: "AUDIO_ONLY", fileUrl: "/r/a.mp3" }, null, true],
      // a single-file recording is never split: its peaks are all it waits for
      [{ id: "mp3", status: "AUDIO_ONLY", fileUrl: "/r/a.mp3" }, peaks, false],
      [{ id: "trm", status: "AUDIO_ONLY", fileUrl: "/r/A.TRM" }, peaks, true],
      [{ id: "trm", status: "AUDIO_ONLY", sourceFilePath: "/r/A.trm", fileUrl: "/r/mix.mp3" }, peaks, true],
      [{ id: "trm", status: "AUDIO_ONLY", fileUrl: "/r/A.TRM", channelFiles: split }, peaks, false],
      [{ id: "done", status: "COMPLETED", fileUrl: "/r/a.mp3" }, null, false],
    ];
    expect(cases.map(([row, mix]) => awaitingBackgroundAudio(row, pageChannelFiles(row), mix))).toEqual(cases.map(([, , waits]) => waits));
  });

  it("chunk boundaries: the mix chunks' global starts after the first, else the chunk progress", () => {
    const chunk = (i: number, start: number) => ({ channelIndex: -1, chunkIndex: i, filePath: `/c${i}.mp3`, globalStartSec: start, globalEndSec: start + 600, durationSec: 600 });
    expect(chunkBoundaryTimes(null, [chunk(0, 0), chunk(1, 600), chunk(2, 1200)])).toEqual([600, 1200]);
    expect(chunkBoundaryTimes({ id: "t", chunkProgress: '[{"startSec":0},{"startSec":300},{"startSec":"x"}]' }, [])).toEqual([300]);
  });

  it("checkpoints: ids as text, times as numbers, unreadable times dropped", () => {
    vi.setSystemTime(5000);
    expect(parseCheckpointList('[{"id":7,"time":"2.5","note":"n"},{"time":"x"},{}]')).toEqual([
      { id: "7", time: 2.5, note: "n" },
      { id: "cp_5000", time: 0 },
    ]);
    expect(parseCheckpointList('{"a":1}')).toEqual([]);
  });

  it("artifact check names each missing piece", () => {
    expect(transcriptArtifactIssues({ id: "t", status: "COMPLETED", channelFiles: "{" })).toEqual([
      "channelFiles JSON invalid",
      "no fileUrl and no channel mix / channelPaths",
      "no transcript text (rawJson / fullText / renderedText)",
      "status COMPLETED but no word counts (word JSON may be missing)",
    ]);
    expect(transcriptArtifactIssues({ id: "t", status: "COMPLETED", fileUrl: "/a.mp3", rawJson: "[]", wordCountFinal: 0 })).toEqual([]);
  });
});
