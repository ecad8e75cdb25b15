import { describe, expect, it } from "vitest";
import {
  audioFormatBadge,
  broughtAudioPath,
  audioFormatInfo,
  computeStageProgress,
  describeStatusChip,
  isPipelineInProgress,
  isTrmTranscript,
  joinedRecordings,
  joinedRecordingsInNotes,
  mergeListRows,
  PIPELINE_STAGES,
  rowStageProgress,
  rowSummaryLine,
  toListRow,
  toListRowFromLight,
} from "./listModel";

const full = (over: Record<string, unknown> = {}) =>
  toListRow({ id: "t1", filename: "a.mp3", status: "PROCESSING", hasRawJson: true, ...over });

describe("rows from summaries", () => {
  it("a light refresh after a full load keeps the heavy values and takes the new status", () => {
    const before = full({ fullText: "words", stepResults: '[{"stepId":"x"}]', channelFiles: '{"a":1}' });
    const light = toListRowFromLight({ id: "t1", filename: "a.mp3", status: "COMPLETED", hasRawJson: true, hasStepResults: true });
    const [merged] = mergeListRows([before], [light]);
    expect(merged).toMatchObject({ status: "COMPLETED", fullText: "words", stepResults: '[{"stepId":"x"}]', channelFiles: '{"a":1}' });
  });

  it("rows gone from the fresh list are dropped and fresh order wins", () => {
    const rows = mergeListRows([full({ id: "a" }), full({ id: "b" })], [full({ id: "c" }), full({ id: "a" })]);
    expect(rows.map((r) => r.id)).toEqual(["c", "a"]);
  });

  it("light placeholders mark heavy values that exist; full rows carry no other key", () => {
    expect(toListRowFromLight({ id: "x", hasStepResults: true, hasChannelFiles: false })).toMatchObject({ stepResults: "[]" });
    expect("channelFiles" in toListRowFromLight({ id: "x", hasChannelFiles: false })).toBe(false);
    expect("extra" in toListRow({ id: "x", extra: 1 })).toBe(false);
  });

  it("a blank stored start reads as no start", () => {
    expect(["", "  ", null, "2024-01-15T09:30:00Z"].map((v) => full({ scheduledStartAt: v }).scheduledStartAt)).toEqual([null, null, null, "2024-01-15T09:30:00Z"]);
  });
});

describe("stage progress", () => {
  const steps = (...ids: string[]) => JSON.stringify(ids.map((stepId) => ({ stepId, success: true })));
  const prepare = PIPELINE_STAGES[0].stepIds;
  const chunks = (done: number, total: number) =>
    JSON.stringify(Array.from({ length: total }, (_, i) => ({ status: i < done ? "completed" : "pending" })));

  const cases: { what: string; row: Record<string, unknown>; jobPct?: number; label: string; percent: number; indeterminate?: boolean }[] = [
    // a polish step: (min(r,3) + min(0.98, (o + 0.15)/3)) / 5, with the two stages before complete
    {
      what: "court-formatting after transcribe and speakers",
      row: { status: "court-formatting", stepResults: steps(...prepare, "whisperx-transcription-chunked", "whisperx-transcription", "speaker-summary", "channel-based-speaker-assignment", "australian-spelling") },
      label: "Polish",
      percent: Math.round(((3 + (1 + 0.15) / 3) / 5) * 100),
    },
    // chunks drive the transcribe stage: 3 of 12 done
    {
      what: "chunked transcription at 3/12",
      row: { status: "whisperx-transcription-chunked", stepResults: steps(...prepare), chunkProgress: chunks(3, 12) },
      label: "Transcribe",
      percent: Math.round(((1 + 0.25) / 5) * 100),
    },
    // a running job's percentage is how far it is within the stage: a higher one raises the stage's share, a lower one does not lower it
    {
      what: "job percentage above",
      row: { status: "whisperx-transcription-chunked", chunkProgress: chunks(3, 12) },
      jobPct: 71.6,
      label: "Transcribe",
      percent: Math.round(((0 + 0.716) / 5) * 100),
    },
    {
      what: "job percentage below",
      row: { status: "whisperx-transcription-chunked", chunkProgress: chunks(3, 12) },
      jobPct: 1,
      label: "Transcribe",
      percent: Math.round(((0 + 0.25) / 5) * 100),
    },
    // a waveform job at 100 % while the channels are analysed: the run is not done, it is within its first stage
    { what: "a job at 100 % in Prepare", row: { status: "channel-volume-analysis" }, jobPct: 100, label: "Prepare", percent: Math.round((0.99 / 5) * 100) },
    // a check after the recognition is outside the table: the row stays where its completed steps put it
    {
      what: "a step outside the table after the transcription",
      row: { status: "transcript-sanity-check", stepResults: steps(...prepare, "whisperx-transcription") },
      label: "Transcribe",
      percent: Math.round(((1 + 0.5) / 5) * 100),
    },
    // nothing known yet: Prepare, indeterminate
    { what: "PROCESSING without steps", row: { status: "PROCESSING" }, label: "Prepare", percent: 0, indeterminate: true },
    // a step outside the table counts as stage 0, and is known, so not indeterminate
    { what: "unknown step", row: { status: "word-timing-qa" }, label: "Prepare", percent: 0 },
  ];
  for (const c of cases) {
    it(c.what, () => {
      const p = rowStageProgress(full(c.row), { jobPct: c.jobPct });
      expect(p).toMatchObject({ stageLabel: c.label, percent: c.percent, indeterminate: c.indeterminate ?? false });
    });
  }

  it("settled rows have none; the chip says so", () => {
    for (const status of ["COMPLETED", "error", "AUDIO_ONLY"]) expect(rowStageProgress(full({ status }))).toBeNull();
    const indeterminate = computeStageProgress({ stepId: "", completedStepIds: [] });
    expect(describeStatusChip("PROCESSING", indeterminate)).toEqual({ label: "Prepare", tone: "working", spinning: true, title: "Prepare · …" });
    expect(describeStatusChip("completed", null)).toEqual({ label: "Ready", tone: "ready", spinning: false });
  });

  it("a known status with step results still counts as working", () => {
    expect(isPipelineInProgress({ status: "PENDING", stepResults: "[ ]" })).toBe(true);
    expect(isPipelineInProgress({ status: "PENDING", stepResults: " " })).toBe(false);
    expect(isPipelineInProgress({ status: "AUDIO_ONLY", chunkProgress: "[1]" })).toBe(false);
  });
});

describe("summary line", () => {
  const cases = [
    // seconds are rounded first, so 119.6 never reads 1:60
    { row: { duration: 119.6 }, line: "audio 2:00" },
    { row: { duration: 0, stepResults: '[{"executionTime":400},{"executionTime":150}]' }, line: "steps 0.6s wall" },
    // exactly 500 ms is not shown
    { row: { stepResults: '[{"executionTime":500}]' }, line: null },
    { row: { duration: 61, totalAiCostUsd: 0.01234 }, showCost: true, line: "audio 1:01 · AI $0.012" },
    { row: { totalAiCostUsd: 0.5 }, showCost: false, line: null },
  ];
  for (const c of cases) {
    it(String(c.line), () => expect(rowSummaryLine(full(c.row), { showCost: c.showCost })).toBe(c.line));
  }
});

describe("the badge names what the user brought", () => {
  const cache = "/h/.hearing_tavik_assets/recording_4ch.flac";
  const cases = [
    // a received package plays the FLAC extracted from it, but it is a package
    { row: { filename: "hearing.tavik", openedFromPath: "/h/hearing.tavik", fileUrl: cache, sourceFilePath: cache }, label: "TAVIK" },
    // a recording with its own document beside it is that recording
    { row: { filename: "hearing.wav", openedFromPath: "/h/hearing.wav", fileUrl: "/h/hearing.wav" }, label: "Audio (WAV)" },
    { row: { filename: "h.trm", sourceFilePath: "/h/h.trm", fileUrl: "/h/trm_split/mix.mp3" }, label: "TRM (4ch)" },
    { row: { channelFiles: '{"allMixPath":"/h/mix.mp3"}' }, label: "Audio (MP3)" },
  ];
  for (const c of cases) it(c.label, () => expect(audioFormatBadge(broughtAudioPath(c.row))?.label).toBe(c.label));
});

describe("audio files", () => {
  const cases = [
    { path: "/a/Hearing.TRM", label: "TRM (4ch)", play: true, convert: true, mime: "audio/aac" },
    { path: "/a/x.mp3", label: "Audio (MP3)", play: true, convert: false, mime: "audio/mpeg" },
    { path: "/a/x.flac", label: "Audio (FLAC)", play: false, convert: true, mime: "audio/*" },
    { path: "/a/x.xyz", label: "XYZ", play: false, convert: true, mime: "audio/*" },
    // no dot in the name: no extension, even with a dot in a folder name
    { path: "/a.b/recording", label: "Audio", play: false, convert: true, mime: "audio/*" },
  ];
  for (const c of cases) {
    it(c.path, () => {
      expect(audioFormatBadge(c.path)?.label).toBe(c.label);
      expect(audioFormatInfo(c.path)).toMatchObject({ canPlayDirectly: c.play, needsConversionForAPI: c.convert, mimeType: c.mime });
    });
  }
  it("no path: no badge, nothing to play or convert", () => {
    expect(audioFormatBadge("")).toBeNull();
    expect(audioFormatInfo(null)).toMatchObject({ canPlayDirectly: false, needsConversionForAPI: false });
  });

  const trm = [
    { row: { filename: "h.trm" }, trm: true },
    { row: { channelFiles: '{"channelPaths":["/d/trm_split/ch0.mp3"]}' }, trm: true },
    { row: { channelFiles: '{"allMixPath":"C:\\\\d\\\\trm_split\\\\mix.mp3"}' }, trm: true },
    // unparsable channel files count as no
    { row: { filename: "h.mp3", channelFiles: "{oops" }, trm: false },
  ];
  for (const c of trm) it(JSON.stringify(c.row), () => expect(isTrmTranscript(c.row)).toBe(c.trm));
});

describe("recordings of a joined hearing", () => {
  it.each([
    { what: "two picked together", paths: ["/r/call 1.m4a", "C:\\r\\call 2.m4a"], out: { count: 2, names: ["call 1.m4a", "call 2.m4a"] } },
    { what: "one recording", paths: ["/r/a.mp3"], out: null },
    { what: "none listed", paths: undefined, out: null },
  ])("$what", ({ paths, out }) => {
    expect(joinedRecordings(paths)).toEqual(out);
    expect(joinedRecordingsInNotes(JSON.stringify({ sourceRecordings: paths }))).toEqual(out);
  });
  it("notes that are not JSON, or list no array, name none; the full summary's list reaches the row", () => {
    expect(joinedRecordingsInNotes("{oops")).toBeNull();
    expect(joinedRecordingsInNotes(JSON.stringify({ sourceRecordings: "/r/a.mp3" }))).toBeNull();
    expect(toListRow({ id: "t", sourceRecordings: ["/r/a.m4a", 3, "/r/b.m4a"] }).sourceRecordings).toEqual(["/r/a.m4a", "/r/b.m4a"]);
  });
});
