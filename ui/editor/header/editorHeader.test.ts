import { describe, expect, it } from "vitest";
import type { AudioChunkRow } from "../../client";
import type { EditorWord } from "../document/words";
import { headerActivity, headerDuration, headerStatus, headerStatusDetail, headerTitle, headerUploadedAt } from "./editorHeader";
import { compatibilityExportMessage, exportBaseName, exportFormatOf, subtitleSpeakerLabel } from "./exportFiles";

describe("header title", () => {
  it.each([
    ["/rec/abcdefghijklmnopqrstuvwxyz0123.mp3", { title: "abcdefghijklmnopqrstuvw…", titleTooltip: "/rec/abcdefghijklmnopqrstuvwxyz0123.mp3" }], // 30-character name: 23 and "…"
    ["abcdefghijklmnopqrstuvwx.trm", { title: "abcdefghijklmnopqrstuvwx" }], // 24 characters stay whole, no tooltip
    ["  C:\\court\\Hearing 12 .wav  ", { title: "Hearing 12" }], // either separator, trimmed stem
    ["   ", { title: "Proofreader" }],
    [null, { title: "Proofreader" }],
  ])("%o shows %o", (filename, want) => expect(headerTitle(filename)).toEqual(want));
});

describe("header duration and upload time", () => {
  it.each([
    [3725, "1 Hr 2 Mins"],
    [45, "45 Secs"],
    [60, "1 Min"],
    [0, "Unknown"], // no positive duration
    [Number.NaN, "Unknown"],
    [null, "Unknown"],
  ])("%s s reads %s", (sec, want) => expect(headerDuration(sec)).toBe(want));

  it("a creation time shows as a local date and time, an unreadable one as Unknown", () => {
    const at = new Date(2024, 2, 1, 9, 5);
    expect(headerUploadedAt(at.toISOString())).toBe(at.toLocaleString(undefined, { month: "short", day: "numeric", hour: "numeric", minute: "2-digit" }));
    expect(headerUploadedAt("yesterday-ish")).toBe("Unknown");
    expect(headerUploadedAt(null)).toBe("Unknown");
  });
});

describe("header status and activity", () => {
  const idle = { saveState: "idle", documentSyncState: "idle", rowStatus: "NEEDS_REVIEW " };
  it.each([
    [{ saveState: "saving", documentSyncState: "syncing" }, "Saving"],
    [{ saveState: "error", documentSyncState: "syncing" }, "Save failed"],
    [{ documentSyncState: "syncing", isProcessing: true }, "Syncing document"],
    [{ isProcessing: true, showAudioPrepBanner: true }, "NEEDS REVIEW"], // processing and audio preparation show as activity only
    [{ rowStatus: " " }, "Active"],
    [{ rowStatus: null }, "Active"],
  ])("status of %o is %s", (patch, want) => expect(headerStatus({ ...idle, ...patch })).toBe(want));

  it.each([
    [{ loading: true, pendingAction: "Repairing channel links", saveState: "saving" }, "Loading transcript"],
    [{ pendingAction: "Re-transcribing channel", saveState: "saving", isProcessing: true }, "Re-transcribing channel"],
    [{ saveState: "saving", documentSyncState: "syncing" }, "Saving"],
    [{ documentSyncState: "syncing", isProcessing: true }, "Syncing document"],
    [{ isProcessing: true, showAudioPrepBanner: true }, "Processing transcript"],
    [{ showAudioPrepBanner: true }, "Preparing audio"],
    [{ saveState: "error", documentSyncState: "error" }, undefined], // a failure is a status, not an activity
  ])("activity of %o is %s", (patch, want) => {
    const activity = headerActivity({ ...idle, ...patch });
    expect(activity).toEqual({ activityBusy: want !== undefined, activityLabel: want });
  });

  it("a TRM source gets the direct-playback note, other sources none", () => {
    expect(headerStatusDetail({ sourceFilePath: "/rec/Court 1.TRM", fileUrl: "/rec/mix.mp3" })?.title).toBe("Direct TRM playback");
    expect(headerStatusDetail({ sourceFilePath: null, fileUrl: "/rec/a.trm" })?.bullets).toHaveLength(3);
    expect(headerStatusDetail({ sourceFilePath: "/rec/a.mp3", fileUrl: "/rec/a.trm" })).toBeUndefined();
  });
});

describe("export file names and texts", () => {
  // a chunk cut from `sourceFile` (null: a row that names none)
  const chunk = (sourceFile: string | null, channelIndex = -1, chunkIndex = 0): AudioChunkRow => ({
    channelIndex,
    chunkIndex,
    filePath: `/lib/${channelIndex}_${chunkIndex}.mp3`,
    globalStartSec: chunkIndex * 900,
    globalEndSec: (chunkIndex + 1) * 900,
    durationSec: 900,
    sourceFile,
  });
  const twoTrms = [chunk("/rec/a.trm"), chunk("/rec/b.trm", -1, 1), chunk("/rec/a.trm", 0), chunk("/rec/b.trm", 0, 1)];
  const oneTrmInThreeChunks = [0, 1, 2].flatMap((i) => [chunk("/rec/a.trm", -1, i), chunk("/rec/a.trm", 0, i)]);
  const nineOFive = new Date(2024, 2, 1, 9, 5).toISOString();
  it.each([
    ["Hearing.trm", twoTrms, nineOFive, "Hearing_20240301-0905_complete"], // two source recordings and a start
    ["Hearing.trm", twoTrms, null, "Hearing_complete"],
    ["Hearing.trm", oneTrmInThreeChunks, nineOFive, "Hearing"], // one recording cut into chunk files is one source
    ["Hearing.mp3", [chunk(null), chunk(null, -1, 1)], null, "Hearing"], // chunks naming no source were cut from one recording
    ["Hearing.trm", [chunk("/rec/a.trm", 0), chunk("/rec/b.trm", 1)], null, "Hearing_complete"], // no mix chunks: every chunk counts
    ['R v "Smith": day<1>|2?*.mp3', [], null, "R v _Smith_ day_1_2_"], // every run of unsafe characters is one "_"
    ["a\u0001\u0002b.wav", [], null, "a_b"],
    [" ???.mp3", [], null, "_"],
    ["", [], null, "transcript"],
    [null, [], null, "transcript"],
  ])("%o with %#-th chunks and start %s is named %s", (filename, chunks, start, want) => expect(exportBaseName(filename, chunks, start)).toBe(want));

  it("the export settings fall back to the default template and single spacing", () => {
    expect(exportFormatOf({ exportTemplate: "  ", exportBlankLineBetweenParagraphs: null })).toEqual({ template: "{speakerName}: {text}", blankLineBetweenParagraphs: false });
    expect(exportFormatOf({ exportTemplate: " [{timestamp}] {text} ", exportBlankLineBetweenParagraphs: true })).toEqual({ template: "[{timestamp}] {text}", blankLineBetweenParagraphs: true });
    expect(exportFormatOf(null).template).toBe("{speakerName}: {text}");
  });

  it("a cue's speaker is the channel label only for a placeholder speaker on a labelled channel", () => {
    const label = subtitleSpeakerLabel([{ index: 1, label: " Witness " }]);
    const w = (speaker: string | undefined, channel?: number) => ({ word: "x", start: 0, end: 1, speaker, channel }) as EditorWord;
    expect([w("SPEAKER_01", 1), w("Counsel", 1), w("SPEAKER_00", 0), w(undefined)].map(label)).toEqual(["Witness", "Counsel", "SPEAKER_00", ""]);
  });

  it("the compatibility message names both files", () => {
    expect(compatibilityExportMessage("/o/a.srt", "/o/a.docx").split("\n")).toEqual([
      "Compatibility export saved.",
      "",
      "VLC subtitle:",
      "/o/a.srt",
      "",
      "Word document:",
      "/o/a.docx",
      "",
      "Tip: keep subtitle + audio in the same folder/base name for easiest VLC auto-detection.",
    ]);
  });
});
