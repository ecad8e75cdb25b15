import { afterEach, describe, expect, it } from "vitest";
import { setInvokeBridge } from "../client";
import { BROWSER_SAMPLE_ID } from "../common/browserSampleId";
import { canSyncTavikDocument, getSidecarAudioPath } from "../common/sidecarPath";
import {
  getCoLocatedTavikDocumentPath,
  importWithSubtitles,
  openTranscriptFromTavikDataFile,
  readTavikDataFile,
} from "./sidecar";
import { extractLatestRecipeProvenance, parseTavikDataFile } from "../../pipeline/ts";

afterEach(() => setInvokeBridge());

const minimal = { audioPath: "/a.mp3", words: [{ start: 0, end: 0.5, word: "Hi" }], paragraphs: [] };

describe("sidecar validation", () => {
  it("a missing version validates as version 1", () => {
    const checked = parseTavikDataFile(JSON.stringify(minimal));
    expect(checked.ok && checked.data.version).toBe(1);
  });

  const failures: { what: string; text: string; error: RegExp }[] = [
    { what: "not JSON", text: "{oops", error: /^Invalid JSON$/ },
    // the issue names the dotted path of the field
    { what: "word without start", text: JSON.stringify({ ...minimal, words: [{ end: 1, word: "x" }] }), error: /^words\.0\.start: / },
    { what: "version 0", text: JSON.stringify({ ...minimal, version: 0 }), error: /^version: / },
    // several issues are joined with "; "
    { what: "two issues", text: JSON.stringify({ words: [] }), error: /^audioPath: .*; paragraphs: / },
  ];
  it.each(failures)("$what", ({ text, error }) => {
    const checked = parseTavikDataFile(text);
    expect(checked.ok).toBe(false);
    if (!checked.ok) expect(checked.error).toMatch(error);
  });
});

describe("sidecar paths", () => {
  const cases: { path: string; tavik: string }[] = [
    { path: "/rec/Hearing.trm", tavik: "/rec/Hearing.tavik" },
    // only the last extension goes
    { path: "/rec/a.b.mp3", tavik: "/rec/a.b.tavik" },
    // a leading dot is no extension
    { path: "/rec/.hidden", tavik: "/rec/.hidden.tavik" },
    { path: "C:\\rec\\x.wav", tavik: "C:/rec/x.tavik" },
    { path: "bare.mp3", tavik: "./bare.tavik" },
  ];
  it.each(cases)("$path", ({ path, tavik }) => {
    expect(getCoLocatedTavikDocumentPath(path)).toBe(tavik);
  });

  const rows: { what: string; row: Record<string, unknown> | null; id: string; path: string | null; sync: boolean }[] = [
    { what: "opened path first", row: { openedFromPath: "/o.mp3", sourceFilePath: "/s.mp3" }, id: "t", path: "/o.mp3", sync: true },
    { what: "file URL last", row: { fileUrl: "/f.mp3" }, id: "t", path: "/f.mp3", sync: true },
    // an empty opened path gives way to the next one
    { what: "empty opened path", row: { openedFromPath: "", sourceFilePath: "/s.mp3" }, id: "t", path: "/s.mp3", sync: true },
    // streamed or in-memory audio has no folder to write beside
    { what: "http audio", row: { fileUrl: "http://127.0.0.1:17620/files?path=x" }, id: "t", path: null, sync: false },
    { what: "blob audio", row: { sourceFilePath: "blob:abc" }, id: "t", path: null, sync: false },
    { what: "browser sample", row: { fileUrl: "/f.mp3" }, id: BROWSER_SAMPLE_ID, path: "/f.mp3", sync: false },
    { what: "no row", row: null, id: "t", path: null, sync: false },
  ];
  it.each(rows)("$what", ({ row, id, path, sync }) => {
    expect(getSidecarAudioPath(row)).toBe(path);
    expect(canSyncTavikDocument(row, id)).toBe(sync);
  });
});

describe("reading and importing", () => {
  function core(replies: Record<string, unknown>, failing: string[] = []) {
    const calls: { name: string; args: Record<string, unknown> }[] = [];
    setInvokeBridge(async (name, args) => {
      calls.push({ name, args });
      if (failing.includes(name)) throw `${name} failed`;
      return replies[name] ?? null;
    });
    return calls;
  }

  it("an invalid sidecar is refused with its issues; none stays null", async () => {
    core({ read_tavik_data_file: "{}" });
    await expect(readTavikDataFile("/a.mp3")).rejects.toThrow(/^Invalid tavik sidecar: audioPath: /);
    core({});
    expect(await readTavikDataFile("/a.mp3")).toBeNull();
    await expect(openTranscriptFromTavikDataFile("/a.mp3")).rejects.toThrow("No .tavik.json file found next to this audio file");
  });

  it("a sidecar import writes words first and survives failing extras", async () => {
    const sidecar = {
      ...minimal,
      words: [
        { start: 0, end: 0.5, word: "Hi" },
        { start: 0.6, end: 1, word: "there" },
      ],
      recipeId: "standard-transcription",
      stepResults: [{ stepId: "save-transcript", stepName: "Save Transcript", success: true, executionTime: 4 }],
      waveformPeaks: { bins: 2, duration: 1.5, min: [-1, -0.5], max: [1, 0.5] },
      channelConfig: [{ index: 0 }],
    };
    const calls = core(
      { read_tavik_data_file: JSON.stringify(sidecar), process_audio_files: "new-id" },
      ["update_transcript_channel_config", "ensure_tavik_document"],
    );
    expect(await openTranscriptFromTavikDataFile("/a.mp3")).toBe("new-id");
    const names = calls.map((c) => c.name);
    expect(names.slice(0, 5)).toEqual([
      "read_tavik_data_file",
      "process_audio_files",
      "update_transcript_data",
      "update_transcript_word_counts",
      "update_transcript_status",
    ]);
    expect(calls[2].args).toEqual({ id: "new-id", fullText: "Hi there", rawJson: JSON.stringify(sidecar.words), renderedText: "Hi there" });
    expect(calls[4].args).toEqual({ id: "new-id", status: "COMPLETED" });
    const provenance = JSON.parse(calls.find((c) => c.name === "append_transcript_timing_event")!.args.eventJson as string);
    expect(provenance.value).toMatchObject({
      requestedRecipeId: "standard-transcription",
      sourceFiles: [{ path: "/a.mp3", fileName: "a.mp3", format: "unknown" }],
      trmFileCount: 0,
      executedStepIds: ["save-transcript"],
    });
    expect(calls.find((c) => c.name === "save_waveform_peaks")!.args).toMatchObject({ bins: 2, duration: 1.5 });
    expect(names.at(-1)).toBe("ensure_tavik_document");
  });

  it("subtitles by extension become timed words", async () => {
    const vtt = "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nGood morning\n";
    const calls = core({ process_audio_files: "s1", read_text_file: vtt });
    expect(await importWithSubtitles("/a.mp3", "/a.VTT")).toBe("s1");
    const data = calls.find((c) => c.name === "update_transcript_data")!.args;
    expect(data.fullText).toBe("Good morning");
    expect(JSON.parse(data.rawJson as string).map((w: { start: number }) => w.start)).toEqual([1, 1.5]);
    expect(calls.find((c) => c.name === "update_transcript_word_counts")!.args).toEqual({ id: "s1", initial: 2, finalCount: 2 });
  });

  it("a subtitle file that cannot be read creates no transcript", async () => {
    const calls = core({ process_audio_files: "s2" }, ["read_text_file"]);
    await expect(importWithSubtitles("/a.mp3", "/a.srt")).rejects.toBe("read_text_file failed");
    expect(calls.map((c) => c.name)).not.toContain("process_audio_files");
  });
});

describe("recipe provenance", () => {
  const record = {
    startedAt: "2026-01-01T00:00:00Z",
    requestedRecipeId: "a",
    executedRecipeId: "a",
    executedRecipeName: "A",
    customRecipe: false,
    sourceFiles: [],
    trmFileCount: 0,
    totalSourceFiles: 0,
    joinHint: null,
    overrideFlags: {},
    executedStepIds: [],
  };
  it("the last valid provenance event wins; invalid ones are passed over", () => {
    const events = [
      { kind: "recipe.provenance", value: record },
      { kind: "recipe.provenance", value: { ...record, executedRecipeId: "b" } },
      { kind: "recipe.provenance", value: { broken: true } },
      { kind: "timing.job", value: {} },
    ];
    expect(extractLatestRecipeProvenance(events)?.executedRecipeId).toBe("b");
    expect(extractLatestRecipeProvenance("not a list")).toBeNull();
  });

  it("a sidecar's recipe execution brings its own provenance", async () => {
    const calls: { name: string; args: Record<string, unknown> }[] = [];
    const recipeExecution = { recipeId: "a", recipeName: "A", startedAt: record.startedAt, provenance: record, steps: [] };
    setInvokeBridge(async (name, args) => {
      calls.push({ name, args });
      if (name === "read_tavik_data_file") return JSON.stringify({ ...minimal, recipeId: "ignored", recipeExecution });
      return name === "process_audio_files" ? "p1" : null;
    });
    await openTranscriptFromTavikDataFile("/a.mp3");
    const appended = JSON.parse(calls.find((c) => c.name === "append_transcript_timing_event")!.args.eventJson as string);
    expect(appended).toEqual({ kind: "recipe.provenance", value: record });
  });
});
