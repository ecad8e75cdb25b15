// Both recognition steps against a scripted core (fake invoke) on fake timers.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setInvokeBridge } from "../../../../ui/client";
import { createStepInput, type MetadataEvent, TAVIK_EMIT_METADATA_KEY, type WordJson } from "../../model/records";
import type { ChunkProgressEntry } from "./unitPlan";
import { DEFAULT_WHISPERX_MODEL_HANDLE, whisperxModelReference } from "./whisperxPrediction";

const DEFAULT_REFERENCE = whisperxModelReference(DEFAULT_WHISPERX_MODEL_HANDLE);
import { WhisperXTranscriptionStep } from "./whisperxTranscription";
import { WhisperXTranscriptionChunkedStep } from "./whisperxTranscriptionChunked";

type Args = Record<string, unknown>;
type Call = { name: string; args: Args; at: number };
type Prediction = { id: string; status: string; output?: unknown; usage?: unknown; metrics?: unknown; requestId?: string };

const REPLICATE_TOKEN = "r8_secret_token";
const HF_TOKEN = "hf_secret_token";

let calls: Call[];
let lines: string[];

beforeEach(() => {
  vi.useFakeTimers();
  calls = [];
  lines = [];
  for (const level of ["log", "info", "warn", "error"] as const) {
    vi.spyOn(console, level).mockImplementation((...parts: unknown[]) => void lines.push(parts.map((p) => (typeof p === "string" ? p : JSON.stringify(p))).join(" ")));
  }
});
afterEach(() => {
  setInvokeBridge();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

interface Script {
  settings?: Args;
  duration?: string;
  segmentFiles?: string[];
  /** Replies of successive creation attempts: an error text to reject with, or nothing to succeed. */
  createFailures?: (string | undefined)[];
  /** Statuses read by the polls of every prediction, the last repeating. */
  polls?: string[];
  /** The recognised segments of the file sent. */
  segments?: (audioUrl: string) => unknown[];
  /** The user's model handle setting; none by default. */
  modelHandle?: string;
}

/** A core that answers every command the steps send; predictions end after their scripted polls. */
function fakeCore(script: Script = {}) {
  const predictions = new Map<string, { audioUrl: string; reads: number }>();
  let created = 0;
  let attempt = 0;
  setInvokeBridge(async (name, args) => {
    calls.push({ name, args, at: Date.now() });
    switch (name) {
      case "get_user_settings":
        return { replicateToken: REPLICATE_TOKEN, hfToken: HF_TOKEN, enableChunking: true, segmentSeconds: null, ...script.settings };
      case "get_setting":
        return args.key === "asr.whisperxModelHandle" ? (script.modelHandle ?? null) : null;
      case "ffprobe_audio":
        return { format: { duration: script.duration ?? "5000.000000" } };
      case "segment_audio_file":
        return { files: script.segmentFiles ?? [] };
      case "concatenate_audio_files":
        return { file_path: `/tmp/joined_${(args.filePaths as string[]).map((p) => /chunk_(\d+)/.exec(p)?.[1]).join("+")}.mp3` };
      case "copy_file_to_uploads":
        return `/uploads/${String(args.sourcePath).split("/").at(-1)}`;
      case "upload_file_to_replicate":
        return `http://files${args.filePath}`;
      case "create_replicate_prediction": {
        const failure = script.createFailures?.[attempt++];
        if (failure !== undefined) throw failure;
        const id = `pred_${created++}`;
        predictions.set(id, { audioUrl: String(args.audioUrl), reads: 0 });
        return { id, status: "starting", requestId: `req_${id}`, createdAt: "2026-12-15T10:00:00Z" };
      }
      case "get_replicate_prediction": {
        const p = predictions.get(String(args.predictionId))!;
        const polls = script.polls ?? ["processing", "succeeded"];
        const status = polls[Math.min(p.reads++, polls.length - 1)];
        const reply: Prediction = { id: String(args.predictionId), status };
        if (status === "succeeded") {
          Object.assign(reply, { output: { segments: script.segments?.(p.audioUrl) ?? [{ start: 1, end: 2, text: "hello there" }] }, metrics: { predict_time: 4 }, usage: { total_cost: 0.004 } });
        }
        return reply;
      }
      case "delete_file":
      case "update_transcript_chunk_progress":
      case "append_usage_trace_log":
        return null;
    }
    throw `Command ${name} not found`;
  });
}

const named = (name: string) => calls.filter((c) => c.name === name);
const location = (metadata: Args = {}) => ({ filePath: "/rec/mix.mp3", fileName: "mix.mp3", fileSize: 1, format: "mp3" as const, createdAt: new Date(), metadata });
const chunks = (n: number) => Array.from({ length: n }, (_, i) => `/chunks/chunk_00${i}.mp3`);

async function runChunked(options: { metadata?: Args; location?: Args; executionId?: string | null; segmentSeconds?: number; concurrency?: number } = {}) {
  const events: MetadataEvent[] = [];
  const step = new WhisperXTranscriptionChunkedStep({ segmentSeconds: options.segmentSeconds ?? 900, concurrency: options.concurrency ?? 2 });
  const metadata = { ...options.metadata, [TAVIK_EMIT_METADATA_KEY]: (event: MetadataEvent) => void events.push(event) };
  const executionId = options.executionId === null ? undefined : (options.executionId ?? "t1");
  const pending = step.run(createStepInput(location(options.location), { stepId: step.id, executionId, metadata }));
  await vi.runAllTimersAsync();
  const output = await pending;
  const progress = events.filter((e) => e.kind === "transcript.chunkProgress").map((e) => e.value as ChunkProgressEntry[]);
  return { output, progress, last: progress.at(-1) ?? [] };
}

const preSegmented = (n: number, totalDurationSec: number) => ({ mixChunkPaths: chunks(n), totalDurationSec });
const rows = (metadata: unknown) => ((metadata as { aiUsage?: Args[] }).aiUsage ?? []) as Args[];

describe("whisperx-transcription-chunked: units", () => {
  it("six 900 s chunks (the last 500 s) go as three joined units, words shifted by their unit's start", async () => {
    // a word at 12.5 s of every unit's file
    fakeCore({ segments: () => [{ start: 12, end: 13, words: [{ word: "ready", start: 12.5, end: 12.9 }] }] });
    const { output, last } = await runChunked({ metadata: preSegmented(6, 5000) });
    expect(output.success).toBe(true);
    expect(named("concatenate_audio_files").map((c) => c.args.filePaths)).toEqual([chunks(6).slice(0, 2), chunks(6).slice(2, 4), chunks(6).slice(4)]);
    // every join before the first upload
    const order = calls.map((c) => c.name).filter((n) => n === "concatenate_audio_files" || n === "upload_file_to_replicate");
    expect(order.slice(0, 3)).toEqual(Array(3).fill("concatenate_audio_files"));
    expect((output.data as WordJson[]).map((w) => w.start)).toEqual([12.5, 1812.5, 3612.5]);
    expect(output.metadata).toMatchObject({ durationSec: 5000, segmentSeconds: 900, chunkCount: 6, transcribeUnitCount: 3, maxWhisperxBatchSeconds: 2400 });
    expect(last.map((c) => [c.chunkIndex, c.startSec, c.endSec, c.status, c.wordCount])).toEqual([
      [0, 0, 900, "COMPLETED", 1],
      [1, 900, 1800, "COMPLETED", 1],
      [2, 1800, 2700, "COMPLETED", 1],
      [3, 2700, 3600, "COMPLETED", 1],
      [4, 3600, 4500, "COMPLETED", 1],
      [5, 4500, 5000, "COMPLETED", 1],
    ]);
    // the chunker's chunks stay; the joined files go
    expect(named("delete_file").map((c) => c.args.path)).toEqual(expect.arrayContaining(["/tmp/joined_000+001.mp3", "/tmp/joined_002+003.mp3", "/tmp/joined_004+005.mp3"]));
    expect(named("delete_file")).toHaveLength(3);
    // two usage rows per prediction under one key, the first without cost
    const usage = rows(output.metadata);
    expect(usage).toHaveLength(6);
    for (const unit of [0, 1, 2]) {
      const [first, final] = usage.filter((r) => r.stepOrder === unit);
      expect(first.idempotencyKey).toBe(final.idempotencyKey);
      expect(first.id).toBe(final.id);
      expect([first.costUsd, final.costUsd]).toEqual([null, 0.004]);
      expect(final).toMatchObject({ kind: "ASR", provider: "replicate", usageStage: "audio-to-text", transcriptId: "t1", executionId: "t1", stepIdSnapshot: "whisperx-transcription-chunked" });
    }
    expect(usage.filter((r) => r.stepOrder === 2).map((r) => r.audioSecondsBilled)).toEqual([1400, 1400]);
  });

  it("at most `concurrency` units at once, started in index order", async () => {
    const files = Array.from({ length: 5 }, (_, i) => `/cut/chunk_00${i}.mp3`);
    fakeCore({ segmentFiles: files });
    await runChunked({ concurrency: 2 });
    // every prediction takes two polls (5 s): a unit starts when one of the two before it ends
    const uploads = named("upload_file_to_replicate");
    expect(uploads.map((c) => [c.args.filePath, c.at - uploads[0].at])).toEqual([
      [files[0], 0],
      [files[1], 0],
      [files[2], 5000],
      [files[3], 5000],
      [files[4], 10000],
    ]);
  });

  it("single-file mode with L 600 cuts nine units, the last [4800, 5000], and deletes each chunk file", async () => {
    const files = Array.from({ length: 9 }, (_, i) => `/cut/chunk_00${i}.mp3`);
    fakeCore({ segmentFiles: files, settings: { segmentSeconds: 600 } });
    const { output, last } = await runChunked({ segmentSeconds: 900 });
    // the settings' length wins over the option in single-file mode
    expect(named("segment_audio_file").map((c) => c.args)).toEqual([{ filePath: "/rec/mix.mp3", segmentSeconds: 600, transcriptId: "t1" }]);
    expect(named("concatenate_audio_files")).toHaveLength(0);
    expect(output.metadata).toMatchObject({ durationSec: 5000, segmentSeconds: 600, chunkCount: 9, transcribeUnitCount: 9 });
    expect(last.at(-1)).toMatchObject({ chunkIndex: 8, startSec: 4800, endSec: 5000, status: "COMPLETED" });
    expect(named("upload_file_to_replicate").map((c) => c.args.filePath)).toEqual(files);
    expect(named("delete_file").map((c) => c.args.path).sort()).toEqual(files);
  });

  it("one pre-segmented chunk is one unit: no join, nothing deleted", async () => {
    fakeCore();
    const { output } = await runChunked({ metadata: preSegmented(1, 700) });
    expect(output.metadata).toMatchObject({ chunkCount: 1, transcribeUnitCount: 1, durationSec: 700 });
    expect(named("upload_file_to_replicate").map((c) => c.args.filePath)).toEqual(chunks(1));
    expect(named("concatenate_audio_files")).toHaveLength(0);
    expect(named("delete_file")).toHaveLength(0);
  });

  it("a failing join fails the step with its text and no words", async () => {
    fakeCore();
    setInvokeBridge(async (name) => {
      if (name === "get_user_settings") return { enableChunking: true };
      throw `${name}: disk full`;
    });
    const { output } = await runChunked({ metadata: preSegmented(3, 2700) });
    expect(output).toMatchObject({ success: false, error: "concatenate_audio_files: disk full", data: [] });
  });
});

describe("whisperx-transcription-chunked: creating the prediction", () => {
  const single = { metadata: preSegmented(1, 900) };
  const creates = () => named("create_replicate_prediction");

  it("a 503 twice waits 2000, then 4000 ms before the third attempt", async () => {
    fakeCore({ createFailures: ["Replicate API error: 503 Service Unavailable - busy", "Replicate API error: 503 Service Unavailable - busy"] });
    const { output, last } = await runChunked(single);
    const times = creates().map((c) => c.at - creates()[0].at);
    expect(times).toEqual([0, 2000, 6000]);
    expect(last[0].status).toBe("COMPLETED");
    expect(output.success).toBe(true);
    expect(lines).toContain("[whisperx-chunked] unit[0] create_replicate_prediction transient failure (attempt 2/3), retrying in 4000ms");
  });

  it.each([
    // the core's transport failure is passing, but three of them fail the unit
    { failures: ["HTTP error: network error: Couldn't connect to server", "HTTP error: network error: Couldn't connect to server", "HTTP error: network error: Couldn't connect to server"], attempts: 3, error: "HTTP error: network error: Couldn't connect to server" },
    { failures: ["HTTP error: request timed out: Operation timed out", "HTTP error: request timed out: Operation timed out", "HTTP error: request timed out: x"], attempts: 3, error: "HTTP error: request timed out: x" },
    // a refused token is not retried
    { failures: ["Replicate API error: 401 Unauthorized - Invalid token"], attempts: 1, error: "Replicate API error: 401 Unauthorized - Invalid token" },
  ])("$attempts attempt(s) for $error", async ({ failures, attempts, error }) => {
    fakeCore({ createFailures: failures });
    const { output, last } = await runChunked(single);
    expect(creates()).toHaveLength(attempts);
    expect(last[0]).toMatchObject({ status: "FAILED", error, wordCount: 0 });
    // the step goes on and succeeds, with no usage rows
    expect(output).toMatchObject({ success: true, data: [] });
    expect(rows(output.metadata)).toEqual([]);
  });

  it("sends the model reference, the empty prompt, and an empty text for a missing HF token; no line carries a token", async () => {
    fakeCore({ settings: { hfToken: null } });
    await runChunked(single);
    expect(creates()[0].args).toEqual({
      audioUrl: "http://files/chunks/chunk_000.mp3",
      webhookUrl: null,
      modelVersion: DEFAULT_REFERENCE,
      apiToken: REPLICATE_TOKEN,
      hfToken: "",
      prompt: "",
      caseMetadata: null,
    });
    expect(DEFAULT_REFERENCE).toMatch(/^[^/:]+\/[^/:]*whisperx[^/:]*:1395a1d7aa48a01094887250475f384d4bae08fd0616f9c405bb81d4174597ea$/);
    fakeCore();
    const { output } = await runChunked(single);
    expect(creates().at(-1)!.args.hfToken).toBe(HF_TOKEN);
    expect(lines.filter((l) => l.includes(REPLICATE_TOKEN) || l.includes(HF_TOKEN))).toEqual([]);
    expect(JSON.stringify(output.metadata)).not.toMatch(/secret_token/);
  });

  it.each([
    { why: "a handle of the user's", setting: "court-asr/whisperx-au", handle: "court-asr/whisperx-au" },
    { why: "blank: the default", setting: "  ", handle: "tavik-asr/whisperx-large" },
    { why: "no owner/name: the default", setting: "whisperx large", handle: "tavik-asr/whisperx-large" },
  ])("the model setting picks the handle: $why", async ({ setting, handle }) => {
    fakeCore({ modelHandle: setting });
    const { output } = await runChunked(single);
    expect(creates()[0].args.modelVersion).toBe(`${handle}:1395a1d7aa48a01094887250475f384d4bae08fd0616f9c405bb81d4174597ea`);
    expect(rows(output.metadata).map((row) => row.model)).toEqual([handle, handle]);
  });

  it("without a Replicate token the unit fails after its upload", async () => {
    fakeCore({ settings: { replicateToken: null } });
    const { last } = await runChunked(single);
    expect(named("upload_file_to_replicate")).toHaveLength(1);
    expect(creates()).toHaveLength(0);
    expect(last[0]).toMatchObject({ status: "FAILED", error: "Replicate token not configured in settings" });
  });
});

describe("whisperx-transcription-chunked: polling and progress", () => {
  it("polls every 2500 ms; a canceled prediction fails its chunks and keeps the first usage row", async () => {
    fakeCore({ polls: ["processing", "canceled"] });
    const { output, progress } = await runChunked({ metadata: preSegmented(2, 1800) });
    const reads = named("get_replicate_prediction").map((c) => c.at - named("create_replicate_prediction")[0].at);
    // two polls, no final fetch
    expect(reads).toEqual([2500, 5000]);
    expect(progress.map((list) => list.map((c) => c.status))).toEqual([
      ["RUNNING", "RUNNING"],
      ["FAILED", "FAILED"],
    ]);
    expect(progress.at(-1)!.map((c) => c.error)).toEqual(["prediction canceled", "prediction canceled"]);
    expect(output.success).toBe(true);
    const usage = rows(output.metadata);
    expect(usage).toHaveLength(1);
    expect(usage[0]).toMatchObject({ costUsd: null, providerStatus: "starting", externalRequestId: "req_pred_0", metadata: { predictionId: "pred_0", chunkIndex: 0 } });
  });

  it("without an emit callback the progress is stored; without an execution id it goes nowhere", async () => {
    fakeCore();
    const step = new WhisperXTranscriptionChunkedStep();
    const run = async (executionId?: string) => {
      calls = [];
      const pending = step.run(createStepInput(location(), { stepId: step.id, executionId, metadata: preSegmented(1, 60) }));
      await vi.runAllTimersAsync();
      return pending;
    };
    await run("t9");
    const stored = named("update_transcript_chunk_progress");
    expect(stored.map((c) => c.args.id)).toEqual(["t9", "t9"]);
    expect(JSON.parse(String(stored[1].args.chunkProgress))).toEqual([
      { chunkIndex: 0, startSec: 0, endSec: 60, status: "COMPLETED", artifactPath: "/chunks/chunk_000.mp3", wordCount: 2, error: null },
    ]);
    const output = await run(undefined);
    expect(named("update_transcript_chunk_progress")).toHaveLength(0);
    // the usage rows then name the location's transcript, else "unknown"
    expect(rows(output.metadata)[0].transcriptId).toBe("unknown");
  });

  it("a channel location's words carry that channel", async () => {
    fakeCore();
    const { output } = await runChunked({ metadata: preSegmented(1, 60), location: { channelIndex: 2, transcriptId: "doc7" } });
    expect((output.data as WordJson[]).map((w) => [w.word, w.speaker, w.channel])).toEqual([["hello", "CHANNEL_2", 2], ["there", "CHANNEL_2", 2]]);
    expect(rows(output.metadata)[0].transcriptId).toBe("doc7");
  });
});

describe("whisperx-transcription", () => {
  it("with chunking switched off the chunked step is the single-file step: uploads copy, polls every 3000 ms, one usage row", async () => {
    fakeCore({ settings: { enableChunking: false }, segments: () => [{ start: 3, text: "all rise" }] });
    const { output } = await runChunked({ metadata: preSegmented(2, 1800), location: {} });
    expect(named("copy_file_to_uploads").map((c) => c.args)).toEqual([{ sourcePath: "/rec/mix.mp3" }]);
    expect(named("upload_file_to_replicate").map((c) => c.args)).toEqual([{ filePath: "/uploads/mix.mp3" }]);
    const created = named("create_replicate_prediction")[0].at;
    expect(named("get_replicate_prediction").map((c) => c.at - created)).toEqual([3000, 6000, 6000]);
    // a segment without end ends at its start
    expect((output.data as WordJson[]).map((w) => [w.word, w.start, w.end])).toEqual([["all", 3, 3], ["rise", 3, 3]]);
    expect(output).toMatchObject({ stepId: "whisperx-transcription", cost: 0.01 });
    expect(output.metadata).toMatchObject({ inputFile: "mix.mp3", wordCount: 2, localPath: "/uploads/mix.mp3", audioUrl: "http://files/uploads/mix.mp3", predictionId: "pred_0" });
    const row = (output.metadata as { aiUsage: Args }).aiUsage;
    expect(row).toMatchObject({ kind: "ASR", stepOrder: null, costUsd: 0.004, providerStatus: "succeeded", transcriptId: "t1", idempotencyKey: "asr:t1:whisperx-transcription:pred_0" });
    expect(row).not.toHaveProperty("usageStage");
    expect(row.metadata).toEqual({
      predictionId: "pred_0",
      replicate: { predictionId: "pred_0", requestId: null, status: "succeeded", createdAt: null, startedAt: null, completedAt: null, metrics: { predict_time: 4 }, usage: { total_cost: 0.004 }, error: null },
      metrics: { predict_time: 4 },
      usage: { total_cost: 0.004 },
      predictTimeSec: 4,
    });
  });

  it("a failure returns no words, the error with its stack, and the input path", async () => {
    fakeCore({ polls: ["failed"] });
    const step = new WhisperXTranscriptionStep();
    const pending = step.run(createStepInput(location(), { stepId: step.id, executionId: "t1" }));
    await vi.runAllTimersAsync();
    const output = await pending;
    expect(output).toMatchObject({ success: false, data: [], metadata: { inputFile: "mix.mp3", failed: true, localPath: "/rec/mix.mp3" } });
    const [message, ...stack] = output.error!.split("\n");
    expect(message).toBe("prediction failed");
    expect(stack.join("\n")).toContain("prediction failed");
    expect(stack.join("\n")).toMatch(/at .*whisperxPrediction/);
  });

  it("a refusal of the core is its text and a line break (a refusal has no stack)", async () => {
    fakeCore();
    setInvokeBridge(async () => {
      throw "Failed to copy file: No such file or directory";
    });
    const output = await new WhisperXTranscriptionStep().run(createStepInput(location(), { executionId: "t1" }));
    expect(output.error).toBe("Failed to copy file: No such file or directory\n");
  });
});
