// The runner on a scripted core: which recipe a request runs and why, the row it creates, how a
// run that ends without words is written, the sink's commands, and the debounced flush.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { type InvokeArgs, setInvokeBridge } from "../../../ui/client";
import { createAudioLocationFromPath } from "../model/validation";
import { createStepOutput, type Recipe, type StepExecutionResult } from "../model/records";
import { isRecipeFfmpegGoldenDirect } from "../invoke/recipeFfmpeg";
import { createDesktopMetadataSink } from "./desktopMetadataSink";
import { buildProvenance, chooseRecipe, type RunRequest } from "./recipeChoice";
import { executeRecipe } from "./executeRecipe";
import { createStepResultFlush } from "./stepResultFlush";

let calls: { name: string; args: InvokeArgs }[];
const named = (name: string) => calls.filter((c) => c.name === name);

/** Answers from the table; any other command answers null. */
function core(replies: Record<string, unknown> = {}) {
  setInvokeBridge(async (name, args) => {
    calls.push({ name, args });
    return name in replies ? replies[name] : null;
  });
}

beforeEach(() => {
  calls = [];
  for (const level of ["log", "info", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  setInvokeBridge();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const at = createAudioLocationFromPath;
const customOf = (...ids: string[]): Recipe => ({
  id: "adhoc-1",
  name: "Ad-hoc recipe",
  description: "",
  inputType: "AudioLocationArray",
  outputType: "WordJsonArray",
  steps: ids.map((id) => ({ id, name: id, inputType: "AudioLocationArray", outputType: "WordJsonArray", run: async () => createStepOutput("not words") })),
});

describe("recipe choice and provenance", () => {
  it.each([
    { name: "TRM input forces the standard pipeline", recipeId: "full-context-transcription", input: ["/r/a.trm"], runs: "standard-transcription", flag: "forceStandardForTrm" },
    { name: "MP3 with a legacy split recipe goes standard", recipeId: "adhoc-1", custom: customOf("adhoc_trm-4ch-split_1"), input: ["/r/a.mp3"], runs: "standard-transcription", flag: "forceStandardForGenericAudio" },
    { name: "a custom recipe runs itself", recipeId: "adhoc-1", custom: customOf("adhoc_save-transcript_0"), input: ["/r/a.mp3"], runs: "adhoc-1" },
    { name: "full context on MP3 stands", recipeId: "full-context-transcription", input: ["/r/a.mp3"], runs: "full-context-transcription" },
    { name: "anything else is the default recipe", recipeId: "saved:gone", input: ["/r/a.wav"], runs: "default-transcription" },
  ])("$name", ({ recipeId, custom, input, runs, flag }) => {
    const choice = chooseRecipe({ recipeId, input: input.map(at), customRecipe: custom }, input.map(at));
    expect(typeof choice.recipe === "string" ? choice.recipe : choice.recipe.id).toBe(runs);
    expect(choice.forceStandardForTrm).toBe(flag === "forceStandardForTrm");
    expect(choice.forceStandardForGenericAudio).toBe(flag === "forceStandardForGenericAudio");
    if (flag === "forceStandardForGenericAudio") {
      const request = { recipeId, input: input.map(at), customRecipe: custom };
      expect(buildProvenance(request, request.input, choice, customOf()).joinHint).toBe(
        "Non-TRM audio with a legacy TRM 4ch-split recipe — upgraded to standard-transcription (generic audio branch).",
      );
    }
  });

  it.each([
    { paths: ["/r/a.trm", "/r/b.trm", "/r/c.wav"], trm: 2, hint: /^Multiple TRM files were sorted by filename recording time/ },
    { paths: ["/r/a.trm", "/r/c.wav"], trm: 1, hint: /^1 non-TRM file\(s\) in the selection were ignored/ },
    { paths: ["/r/c.wav"], trm: 0, hint: null },
  ])("join hint over $paths", ({ paths, trm, hint }) => {
    const request: RunRequest = { recipeId: "standard-transcription", input: paths.map(at), metadata: { multiTrmUploadOverride: true, multiTrmOverrideReason: "why" } };
    const choice = chooseRecipe(request, request.input);
    const record = buildProvenance(request, request.input, choice, { id: "standard-transcription", name: "S", description: "", inputType: "", outputType: "", steps: [] });
    expect(record.trmFileCount).toBe(trm);
    if (hint) expect(record.joinHint).toMatch(hint);
    else expect(record.joinHint).toBeNull();
    expect(record.overrideFlags).toMatchObject({ multiTrmUploadOverride: true });
    expect(record.multiTrmOverrideReason).toBe("why");
  });
});

describe("a run", () => {
  it("without an execution id creates its row; data that is not words is written as an error", async () => {
    core({ process_audio_files: "t9", get_transcript: null });
    const result = await executeRecipe({ recipeId: "adhoc-1", input: [at("/r/a.mp3")], customRecipe: customOf("x") });
    expect(named("process_audio_files")[0].args).toEqual({ request: { files: ["/r/a.mp3"], metadata: { knownSpeakers: [] } } });
    expect(result).toMatchObject({ success: true, executionId: "t9" });
    expect(typeof result.logs[0].timestamp).toBe("string");
    expect(named("update_transcript_error").map((c) => c.args)).toEqual([{ id: "t9", errorMessage: "Processing failed" }]);
    expect(named("update_transcript_status")[0].args).toEqual({ id: "t9", status: "x" });
    expect(JSON.parse(named("append_transcript_timing_event")[0].args.eventJson as string)).toMatchObject({ kind: "recipe.provenance", value: { executedRecipeId: "adhoc-1", customRecipe: true } });
  });
});

describe("a run that ends with words", () => {
  const words = [{ word: "Good", start: 0, end: 1 }];
  const wordsRecipe = (seen: boolean[]): Recipe => ({
    ...customOf(),
    steps: [{ id: "w", name: "W", inputType: "AudioLocationArray", outputType: "WordJsonArray", run: async () => (seen.push(isRecipeFfmpegGoldenDirect()), createStepOutput(words)) }],
  });
  const row = { id: "t1", duration: 3, fileUrl: "/r/a.mp3", channelFiles: null };

  it.each([
    // a package is kept beside the source audio: the sync is scheduled at once
    { golden: false, after: ["enqueue_waveform_peaks_for_transcript", "schedule_tavik_document_sync"] },
    // a golden run stops after the milestone: no peaks, no package
    { golden: true, after: [] },
  ])("golden $golden", async ({ golden, after }) => {
    vi.useFakeTimers();
    core({ get_transcript_for_editor: row, get_transcript: row });
    const seen: boolean[] = [];
    const result = await executeRecipe({ recipeId: "adhoc-1", input: [at("/r/a.mp3")], executionId: "t1", customRecipe: wordsRecipe(seen), goldenMode: golden });
    await vi.advanceTimersByTimeAsync(10);
    expect(result.success).toBe(true);
    // golden-direct mode holds for the run only
    expect([seen, isRecipeFfmpegGoldenDirect()]).toEqual([[golden], false]);
    expect(named("update_transcript_data")[0].args).toEqual({ id: "t1", fullText: "Good", rawJson: JSON.stringify(words), renderedText: "Good" });
    expect(named("update_transcript_word_counts")[0].args).toEqual({ id: "t1", initial: 1, finalCount: 1 });
    expect(named("update_transcript_status").at(-1)?.args).toEqual({ id: "t1", status: "COMPLETED" });
    const completed = calls.findIndex((c) => c.name === "append_transcript_timing_event" && String(c.args.eventJson).includes("recipe.completed"));
    expect(completed).toBeGreaterThan(0);
    expect(calls.slice(completed + 1).map((c) => c.name).filter((n) => n !== "append_usage_trace_log" && !n.startsWith("get_transcript"))).toEqual(after);
    expect(named("update_transcript_error")).toEqual([]);
  });
});

describe("the diagnostics after a run", () => {
  it("a one-speaker TRM run reads the channel volume data from the full row, which the editor row never carries", async () => {
    const info = vi.spyOn(console, "info").mockImplementation(() => {});
    const editorRow = { id: "t1", duration: 3, fileUrl: "/r/a.trm", channelFiles: null };
    core({ get_transcript_for_editor: editorRow, get_transcript: { ...editorRow, channelVolumeData: '[{"ch":0,"rms":[0.1]}]' } });
    const words = [{ word: "Good", start: 0, end: 1, speaker: "A", channel: 0 }];
    const recipe: Recipe = { ...customOf(), steps: [{ id: "w", name: "W", inputType: "AudioLocationArray", outputType: "WordJsonArray", run: async () => createStepOutput(words) }] };
    await executeRecipe({ recipeId: "adhoc-1", input: [at("/r/a.trm")], executionId: "t1", customRecipe: recipe, goldenMode: true });
    const suspect = info.mock.calls.map((args) => String(args[0])).find((line) => line.includes("speaker-assignment-suspect"));
    expect(suspect).toContain('"hasChannelVolumeData":true');
  });
});

describe("a run whose results cannot be stored", () => {
  it("ends in ERROR with the store's text, though the progress showed COMPLETED", async () => {
    const words = [{ word: "Good", start: 0, end: 1 }];
    const recipe: Recipe = { ...customOf(), steps: [{ id: "w", name: "W", inputType: "AudioLocationArray", outputType: "WordJsonArray", run: async () => createStepOutput(words) }] };
    setInvokeBridge(async (name, args) => {
      calls.push({ name, args });
      if (name === "update_transcript_data") throw "database is locked";
      return null;
    });
    await expect(executeRecipe({ recipeId: "adhoc-1", input: [at("/r/a.mp3")], executionId: "t1", customRecipe: recipe })).rejects.toThrow("Saving the results failed: database is locked");
    expect(named("update_transcript_error").map((c) => c.args)).toEqual([{ id: "t1", errorMessage: "Saving the results failed: database is locked" }]);
    // nothing marks it COMPLETED after the error
    const last = calls.map((c) => (c.name === "update_transcript_error" ? "ERROR" : c.name === "update_transcript_status" ? c.args.status : null)).filter(Boolean).at(-1);
    expect(last).toBe("ERROR");
  });
});

describe("desktop-metadata sink", () => {
  const words = [{ word: "Good", start: 0, end: 1 }, { word: "day", start: 1, end: 2 }];
  it.each([
    { kind: "transcript.chunkProgress", value: [{ status: "completed" }], sent: [["update_transcript_chunk_progress", { id: "t1", chunkProgress: '[{"status":"completed"}]' }], ["append_transcript_timing_event", "transcription.firstChunk"]] },
    { kind: "transcript.chunkProgress", value: [{ status: "running" }], sent: [["update_transcript_chunk_progress", { id: "t1", chunkProgress: '[{"status":"running"}]' }]] },
    {
      kind: "transcript.words",
      value: words,
      sent: [
        ["update_transcript_data", { id: "t1", fullText: "Good day", rawJson: JSON.stringify(words), renderedText: "Good day" }],
        ["update_transcript_match_percent", { id: "t1", matchPercent: "2" }],
        ["update_transcript_word_counts", { id: "t1", initial: 2, finalCount: 2 }],
      ],
    },
    { kind: "transcript.activityAnalysis", value: { a: 1 }, sent: [["update_transcript_activity_analysis", { id: "t1", activityAnalysis: '{"a":1}' }]] },
    { kind: "audio.fileUrl", value: "/m.mp3", sent: [["update_transcript_file_url", { id: "t1", fileUrl: "/m.mp3" }], ["append_transcript_timing_event", "audio.playable"]] },
    { kind: "audio.channelFiles", value: { c: 1 }, sent: [["update_transcript_channel_files", { id: "t1", channelFiles: '{"c":1}' }]] },
    { kind: "audio.probe", value: { p: 1 }, sent: [["update_transcript_audio_analysis", { id: "t1", audioAnalysis: '{"p":1}' }]] },
    { kind: "audio.duration", value: 12.5, sent: [["update_transcript_duration", { id: "t1", duration: 12.5 }]] },
    { kind: "audio.duration", value: 0, sent: [] },
    { kind: "audio.channelConfig", value: { k: 1 }, sent: [["update_transcript_channel_config", { id: "t1", channelConfig: '{"k":1}' }]] },
    { kind: "peaks.mix", value: {}, sent: [] },
    { kind: "peaks.channels", value: { 0: {} }, sent: [["update_transcript_channel_peaks", { id: "t1", channelPeaksJson: '{"0":{}}' }], ["append_transcript_timing_event", "peaks.first"]] },
    { kind: "overtalk.regions", value: [], sent: [["update_transcript_overtalk_regions", { id: "t1", overtalkRegions: "[]" }]] },
    { kind: "timing.step", value: { s: 1 }, sent: [["append_transcript_timing_event", { id: "t1", eventJson: '{"kind":"timing.step","value":{"s":1}}' }]] },
    { kind: "telemetry.append", value: { key: "k", payload: 1, extra: 2 }, sent: [["append_transcript_timing_event", { id: "t1", eventJson: '{"key":"k","payload":1}' }]] },
    { kind: "something.else", value: 1, sent: [] },
  ])("$kind", async ({ kind, value, sent }) => {
    core();
    await createDesktopMetadataSink().handle({ kind, value }, { transcriptId: "t1", stepId: "s", executionId: "t1" });
    const seen = calls.filter((c) => c.name !== "append_usage_trace_log").map((c) => {
      // a milestone is named by its name: its time is now
      if (c.name === "append_transcript_timing_event" && String(c.args.eventJson).includes('"timing.milestone"')) return [c.name, JSON.parse(c.args.eventJson as string).value.name];
      return [c.name, c.args];
    });
    expect(seen).toEqual(sent);
  });
});

describe("step-result flush", () => {
  const result = (stepId: string, metadata: Record<string, unknown> = {}): StepExecutionResult => ({ stepId, stepName: stepId, success: true, executionTime: 1, inputType: "", outputType: "", metadata });
  const manifest = result("chunk-manifest-to-channel-split-adapter", { joinedMixPath: "/j/mix.mp3", joinedChannelPaths: ["/j/c0.mp3", ""], totalDurationSec: 90 });

  it("results close together cost one write, and the manifest's playback files are stored though another step ended after it", async () => {
    vi.useFakeTimers();
    core();
    const flush = createStepResultFlush("t1", { golden: false });
    flush.report([manifest]);
    flush.report([manifest, result("channel-split-to-audio-location-adapter")]);
    await vi.advanceTimersByTimeAsync(200);
    expect(named("update_transcript_step_results")).toHaveLength(1);
    expect(named("persist_trm_playback_for_transcript").map((c) => c.args)).toEqual([{ transcriptId: "t1", allMixPath: "/j/mix.mp3", channelPaths: ["/j/c0.mp3"], duration: 90 }]);
    // a later flush does not store them again
    flush.report([manifest, result("channel-split-to-audio-location-adapter"), result("audio-activity-scanner")]);
    await flush.flush();
    expect(named("persist_trm_playback_for_transcript")).toHaveLength(1);
  });

  it("the run's last flush waits for the playback files stored beside the run", async () => {
    let release = () => {};
    setInvokeBridge(async (name, args) => {
      calls.push({ name, args });
      if (name === "persist_trm_playback_for_transcript") await new Promise<void>((r) => (release = r));
      return null;
    });
    const flush = createStepResultFlush("t1", { golden: false });
    flush.report([manifest]);
    let ended = false;
    const last = flush.flush().then(() => (ended = true));
    await vi.waitFor(() => expect(named("persist_trm_playback_for_transcript")).toHaveLength(1));
    await new Promise((r) => setTimeout(r, 20));
    expect(ended).toBe(false);
    release();
    await last;
    expect(ended).toBe(true);
  });

  it("in golden mode only the step results are written", async () => {
    core();
    const flush = createStepResultFlush("t1", { golden: true });
    flush.report([manifest]);
    await flush.flush();
    expect(calls.map((c) => c.name)).toEqual(["update_transcript_step_results"]);
  });
});
