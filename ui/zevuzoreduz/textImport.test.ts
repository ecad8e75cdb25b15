import { afterEach, describe, expect, it, vi } from "vitest";
import { setInvokeBridge } from "../client";
import { recordingBridge } from "../testing/recordingBridge";
import { buildTextImportNotes, importAudioWithTranscriptText, isUsableWaveformPeaks, loadImportPeaks, reducePeaksForAlignment } from "./textImport";

afterEach(() => {
  setInvokeBridge();
  vi.restoreAllMocks();
});

const peaksOf = (n: number, bins = n) => ({ bins, duration: 60, min: Array.from({ length: n }, (_, i) => -i / n), max: Array.from({ length: n }, (_, i) => i / n) });

describe("peaks for the alignment", () => {
  const cases: { why: string; stored: unknown; bins: number | null }[] = [
    { why: "1000 bins are used as they are", stored: peaksOf(1000), bins: 1000 },
    { why: "7000 bins become 3000", stored: peaksOf(7000), bins: 3000 },
    { why: "bins 500 with 499 entries are not used", stored: { ...peaksOf(499), bins: 500 }, bins: null },
    { why: "no stored peaks", stored: null, bins: null },
  ];
  it.each(cases)("$why", async ({ stored, bins }) => {
    recordingBridge({ get_waveform_peaks: stored });
    const peaks = await loadImportPeaks(`p-${bins}-${Math.random()}`);
    expect(peaks ? peaks.min.length : null).toBe(bins);
    if (peaks) expect(peaks.duration).toBe(60);
  });

  it("a reduced bin keeps the smallest minimum and largest maximum of its source bins", () => {
    const reduced = reducePeaksForAlignment({ duration: 1, min: [-1, -3, -2, -4, -5, -6], max: [1, 3, 2, 4, 5, 6] }, 3);
    expect(reduced).toEqual({ duration: 1, min: [-3, -4, -6], max: [3, 4, 6] });
  });

  const usable: [string, unknown, boolean][] = [
    ["no duration", { duration: 0, min: [0, 0], max: [0, 0] }, false],
    ["a single bin", { duration: 1, min: [0], max: [0] }, false],
    ["unequal lists", { duration: 1, min: [0, 0], max: [0, 0, 0] }, false],
    ["no bin count given", { duration: 1, min: [0, 0], max: [0, 0] }, true],
  ];
  it.each(usable)("usable peaks: %s", (_why, peaks, expected) => expect(isUsableWaveformPeaks(peaks)).toBe(expected));
});

describe("buildTextImportNotes", () => {
  const facts = { textPath: "/a.txt", anchorMethod: "local", warnings: [], uncertainties: [], audioPathCount: 2, speakers: ["THE COURT"], vadMethod: "earshot" };
  it("a manifest that parses is kept; one that does not is left out", () => {
    const kept = JSON.parse(buildTextImportNotes(null, { ...facts, segmentManifestJson: '[{"path":"/a.trm"}]' }));
    expect(Object.keys(kept)).toEqual(["textImport", "trmSegmentManifest"]);
    expect(kept.trmSegmentManifest).toEqual([{ path: "/a.trm" }]);
    expect(kept.textImport).toMatchObject({ textPath: "/a.txt", anchorMethod: "local", audioPathCount: 2, speakers: ["THE COURT"], vadMethod: "earshot" });
    expect(Object.keys(JSON.parse(buildTextImportNotes(null, { ...facts, segmentManifestJson: "[{oops" })))).toEqual(["textImport"]);
  });

  it("existing notes keep their other keys", () => {
    expect(Object.keys(JSON.parse(buildTextImportNotes('{"openingAnchors":[]}', facts)))).toEqual(["openingAnchors", "textImport"]);
  });
});

describe("importAudioWithTranscriptText", () => {
  const replies = (text: string) => ({
    read_text_file: text,
    process_audio_files: "t1",
    get_transcript_for_editor: { id: "t1", fileUrl: "/lib/a.mp3", duration: 30 },
    scan_speech_activity: { first_speech_start: 1, method: "earshot" },
    get_waveform_peaks: null,
    probe_forced_aligner: false,
    get_file_size: 10,
    extract_audio_segment: "/tmp/seg.wav",
    update_transcript_data: null,
    update_transcript_word_counts: null,
    update_transcript_paragraphs: null,
    update_transcript_status: null,
    update_transcript_activity_analysis: null,
    update_transcript_review_metadata: null,
  });

  it("the background split is skipped for one audio path and not for two", async () => {
    for (const paths of [["/rec/a.mp3"], ["/rec/a.mp3", "/rec/b.mp3"]]) {
      const calls = recordingBridge(replies("THE COURT: Good morning."));
      await importAudioWithTranscriptText(paths, "/rec/a.txt");
      const [intake] = calls.filter((c) => c.name === "process_audio_files");
      expect(intake.args.request).toEqual({ files: paths, metadata: { knownSpeakers: ["THE COURT"] }, copySourceAudioToLibrary: true, skipTrmBackgroundSplit: paths.length === 1 });
    }
  });

  it("stores the words, counts, paragraphs, status, activity and notes; the package document may be missing", async () => {
    const calls = recordingBridge(replies("THE COURT: Good morning all.\nMR SMITH: Thank you."));
    const outcome = await importAudioWithTranscriptText(["/rec/a.mp3"], "/rec/a.txt");
    expect(outcome).toEqual({ transcriptId: "t1", warnings: ["Command copy_file_to_uploads not found\n"], anchorMethod: "proportional" });
    const args = (name: string) => calls.find((c) => c.name === name)?.args;
    expect(args("update_transcript_data")).toMatchObject({ id: "t1", fullText: "Good morning all. Thank you.", renderedText: "Good morning all. Thank you." });
    expect(JSON.parse(args("update_transcript_data")!.rawJson as string).map((w: { speaker: string }) => w.speaker)).toEqual(["THE COURT", "THE COURT", "THE COURT", "MR SMITH", "MR SMITH"]);
    expect(args("update_transcript_word_counts")).toEqual({ id: "t1", initial: 5, finalCount: 5 });
    expect(args("update_transcript_status")).toEqual({ id: "t1", status: "COMPLETED" });
    expect(JSON.parse(args("update_transcript_activity_analysis")!.activityAnalysis as string)).toEqual({ firstSpeechStart: 1, activityIntervals: [], silencePeriods: [], scanMethod: "earshot" });
    const notes = JSON.parse(args("update_transcript_review_metadata")!.notesJson as string);
    expect(notes.textImport).toMatchObject({ textPath: "/rec/a.txt", anchorMethod: "proportional", audioPathCount: 1, speakers: ["THE COURT", "MR SMITH"], vadMethod: "earshot" });
    // the audio the row names is the one aligned
    expect(calls.find((c) => c.name === "scan_speech_activity")?.args.filePath).toBe("/lib/a.mp3");
  });

  const failures: { why: string; paths: string[]; text: string; error: string }[] = [
    { why: "no audio", paths: [], text: "words", error: "At least one audio file is required." },
    { why: "an empty text", paths: ["/a.mp3"], text: "  \n", error: "The transcript text file is empty or could not be read." },
  ];
  it.each(failures)("fails on $why", async ({ paths, text, error }) => {
    const calls = recordingBridge(replies(text));
    await expect(importAudioWithTranscriptText(paths, "/a.txt")).rejects.toThrow(error);
    expect(calls.some((c) => c.name === "process_audio_files")).toBe(false);
  });
});
