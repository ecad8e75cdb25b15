import { afterEach, describe, expect, it, vi } from "vitest";
import { type InvokeArgs, setInvokeBridge } from "../client";
import { createAudioLocationFromPath } from "../../pipeline/ts";
import { recordingBridge } from "../testing/recordingBridge";
import { handleImportChoice, openOrImportPaths } from "./importFlows";
import { buildAudioProcessingRequest, buildRecipeExecutionRequest, resolveRecipeForUpload } from "./importRequests";

afterEach(() => setInvokeBridge());

const trm = (hhmm: string) => `/rec/Court_20240115-${hhmm}_A.trm`;

describe("recipe for an upload", () => {
  const cases = [
    { requested: "  ", paths: [trm("0900")], recipe: "standard-transcription", overridden: false }, // blank means standard
    { requested: "default-transcription", paths: [trm("0900"), trm("0910")], recipe: "default-transcription", overridden: false }, // built-ins stand
    { requested: "saved:abc", paths: [trm("0900")], recipe: "saved:abc", overridden: false }, // one TRM: a saved recipe stands
    { requested: "saved:abc", paths: [trm("0900"), trm("0910"), trm("0930")], recipe: "standard-transcription", overridden: true },
  ];
  for (const c of cases) {
    it(`${c.requested} over ${c.paths.length}`, () => {
      expect(resolveRecipeForUpload(c.requested, c.paths)).toMatchObject({ recipeId: c.recipe, overridden: c.overridden });
    });
  }
  it("the override names the saved recipe choice", async () => {
    const request = await buildRecipeExecutionRequest("saved:abc", [trm("0930"), trm("0900"), trm("0910")].map(createAudioLocationFromPath), "t1");
    expect(request).toMatchObject({ recipeId: "standard-transcription", executionId: "t1", metadata: { multiTrmUploadOverride: true } });
    expect(request.metadata?.multiTrmOverrideReason).toBe(
      "Multi-TRM upload (3 files) requires the standard pipeline (multi-trm-channel-chunker). saved recipe (saved:abc) only processes the first file.",
    );
  });
  it("a saved default over one MP3 runs its rows as an ad-hoc recipe", async () => {
    const rowsJson = JSON.stringify([{ paletteKey: "audio-to-mp3", dependsOnIndices: [] }, { paletteKey: "whisperx-transcription", dependsOnIndices: [0] }]);
    const calls = recordingBridge({ get_saved_recipe: { id: "abc", name: "Mine", rowsJson } });
    const request = await buildRecipeExecutionRequest("saved:abc", [createAudioLocationFromPath("/a.mp3")], "t1");
    expect(calls).toEqual([{ name: "get_saved_recipe", args: { id: "abc" } }]);
    expect(request.customRecipe).toMatchObject({ name: "Ad-hoc recipe", steps: [{ id: "adhoc_audio-to-mp3_0" }, { id: "adhoc_whisperx-transcription_1" }] });
    expect(request.recipeId).toBe(request.customRecipe?.id);
    expect(request.recipeId).toMatch(/^adhoc-\d+$/);
  });
  it.each([
    { name: "rows that are not JSON", rowsJson: "[{", error: "JSON" },
    { name: "rows that do not chain", rowsJson: JSON.stringify([{ paletteKey: "whisperx-transcription", dependsOnIndices: [] }, { paletteKey: "audio-to-mp3", dependsOnIndices: [0] }]), error: "Type mismatch" },
  ])("a saved recipe with $name fails the build", async ({ rowsJson, error }) => {
    recordingBridge({ get_saved_recipe: { id: "abc", name: "Mine", rowsJson } });
    await expect(buildRecipeExecutionRequest("saved:abc", [createAudioLocationFromPath("/a.mp3")], "t")).rejects.toThrow(error);
  });
  it("a saved recipe that is gone fails the build", async () => {
    recordingBridge({ get_saved_recipe: null });
    await expect(buildRecipeExecutionRequest("saved:gone", [createAudioLocationFromPath("/a.mp3")], "t")).rejects.toThrow("Saved recipe not found: gone");
  });
});

describe("the hearing's FLS log in the run's metadata", () => {
  const facts = { case_number: null, magistrate: "Smith", prosecutor: "Jones", clerk: null, monitor: null, location: "Brisbane", session_date: "2024-01-15", matter: "Matter: 12", charges: [], recorded_at: "09:00" };
  const entry = (name: string, is_dir = false) => ({ name, path: `/rec/${name}`, is_dir });
  it.each([
    { why: "the log named as a recording, in any case", entries: [entry("other.fls"), entry("COURT_20240115-0910_A.FLS"), entry("x.trm")], log: "/rec/COURT_20240115-0910_A.FLS" },
    { why: "the folder's only log, under another name", entries: [entry("hearing.fls"), entry("logs.fls", true)], log: "/rec/hearing.fls" },
    { why: "two logs named as no recording: neither", entries: [entry("a.fls"), entry("b.fls")], log: null },
    { why: "no log", entries: [entry("x.trm")], log: null },
  ])("TRM recordings: $why", async ({ entries, log }) => {
    const calls = recordingBridge({ list_directory_entries: entries, parse_fls_metadata: facts });
    const request = await buildRecipeExecutionRequest("standard-transcription", [trm("0900"), trm("0910")].map(createAudioLocationFromPath), "t1");
    expect(calls.find((c) => c.name === "list_directory_entries")?.args).toEqual({ dirPath: "/rec" });
    expect(calls.find((c) => c.name === "parse_fls_metadata")?.args).toEqual(log ? { flsPath: log } : undefined);
    expect(request.metadata?.flsMetadata).toEqual(log ? facts : undefined);
  });
  it("a log that cannot be read leaves the facts out and the run goes on", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    recordingBridge({ list_directory_entries: [entry("a.fls")], parse_fls_metadata: () => Promise.reject("Failed to read FLS file: not valid UTF-8") });
    const request = await buildRecipeExecutionRequest("standard-transcription", [createAudioLocationFromPath(trm("0900"))], "t1");
    expect(request).toEqual({ input: [expect.objectContaining({ filePath: trm("0900") })], executionId: "t1", recipeId: "standard-transcription" });
    expect(warn.mock.calls[0]).toEqual(["[tavik:import] the hearing's FLS log was not read:", "Failed to read FLS file: not valid UTF-8"]);
    warn.mockRestore();
  });
});

describe("intake request", () => {
  it("two TRM files without a manifest get the join plan's name, start and manifest", async () => {
    recordingBridge({ ffprobe_audio: { format: { duration: "600" } } });
    const request = await buildAudioProcessingRequest([trm("0910"), "/x/notes.txt", trm("0900")], { copySourceAudioToLibrary: true, skipTrmBackgroundSplit: true });
    expect(request.files).toEqual([trm("0900"), trm("0910")]);
    expect(request.displayFilename).toBeTruthy();
    expect(request.scheduledStartAt).toBeTruthy();
    expect(JSON.parse(request.sourceSegmentManifestJson!).map((e: { path: string }) => e.path)).toEqual([trm("0900"), trm("0910")]);
  });
  it("with the dialog's manifest they get neither name nor start", async () => {
    const request = await buildAudioProcessingRequest([trm("0910"), trm("0900")], { orderedAudioPaths: [trm("0900"), trm("0910")], sourceSegmentManifestJson: "[]" });
    expect(request).toEqual({
      files: [trm("0900"), trm("0910")],
      metadata: { knownSpeakers: [] },
      copySourceAudioToLibrary: false,
      skipTrmBackgroundSplit: false,
      sourceSegmentManifestJson: "[]",
    });
  });
});

describe("transcribe to draft", () => {
  it("creates the transcript, marks it processing, and starts the run: provenance first, then the first step", async () => {
    const calls: { name: string; args: InvokeArgs }[] = [];
    const copy = "/home/u/.local/share/Kestrin/t1/source/x.mp3";
    const replies: Record<string, unknown> = {
      process_audio_files: "t1",
      update_transcript_status: null,
      get_transcript_for_editor: { id: "t1", sourceFilePath: copy },
      get_user_settings: { defaultRecipeId: null },
      append_transcript_timing_event: null,
    };
    // the steps' own commands are held back: the run stays at its first step
    setInvokeBridge(async (name, args) => {
      calls.push({ name, args });
      return name in replies ? replies[name] : new Promise(() => {});
    });
    await openOrImportPaths(["/a/x.mp3", "/a/y.mp3"]);
    await handleImportChoice("default-transcription");
    // the runner is loaded on the first run
    // the usage trace lines go to the core too; they are not what this checks
    const run = () => calls.filter((c) => c.name !== "append_usage_trace_log");
    await vi.waitFor(() => expect(run().length).toBeGreaterThanOrEqual(6), { timeout: 5000 });
    const names = run().map((c) => c.name);
    expect(names.slice(0, 6)).toEqual(["process_audio_files", "update_transcript_status", "get_transcript_for_editor", "get_user_settings", "append_transcript_timing_event", "update_transcript_status"]);
    const [request, processing, , , provenance, firstStep] = run();
    expect((request.args.request as { copySourceAudioToLibrary?: boolean }).copySourceAudioToLibrary).toBe(true);
    expect(processing.args).toEqual({ id: "t1", status: "PROCESSING" });
    // the run reads the library copy of the first recording, not the user's original
    const value = JSON.parse(provenance.args.eventJson as string).value;
    expect(value).toMatchObject({ requestedRecipeId: "default-transcription", executedRecipeId: "default-transcription", totalSourceFiles: 2 });
    expect(value.sourceFiles.map((f: { path: string }) => f.path)).toEqual([copy, "/a/y.mp3"]);
    expect(firstStep.args).toEqual({ id: "t1", status: "multi-trm-channel-chunker" });
    expect(names).not.toContain("update_transcript_error");
  });
});
