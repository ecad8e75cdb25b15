// "whisperx-transcription-chunked", the recognition step of the built-in recipes: the chunker's
// 900 s chunks grouped into units of at most 40 minutes (or the file cut here into segments),
// a few units on the service at once, every word moved to its place in the whole recording.
// A unit that fails marks its chunks failed and the others go on.
import {
  concatenateAudioFiles,
  deleteFile,
  ffprobeAudio,
  getUserSettings,
  segmentAudioFile,
  updateTranscriptChunkProgress,
  uploadFileToReplicate,
  type UserSettings,
} from "../../../../ui/client";
import { baseName } from "../../../../ui/common/recordingTime";
import { type AudioLocation, createStepOutput, type MetadataEvent, type RecipeStep, type StepInput, type StepOutput, TAVIK_EMIT_METADATA_KEY, type WordJson } from "../../model/records";
import { usageTraceLog } from "../../usage/trace";
import { boundedParallelMap } from "../chunker/chunkPlan";
import { probedDuration } from "../chunker/multiTrmChannelChunker";
import { type AsrUsageRow, asrUsageRow, newUsageEventId } from "./asrUsage";
import { channelIndexOf, segmentsToWords } from "./segmentWords";
import { type ChunkProgressEntry, type ChunkStatus, chunkProgressEntries, groupChunks, MAX_WHISPERX_BATCH_SECONDS, type TranscribeUnit, unitOf } from "./unitPlan";
import { createWhisperxPrediction, errorText, finishWhisperxPrediction, whisperxModelHandle } from "./whisperxPrediction";
import { WhisperXTranscriptionStep } from "./whisperxTranscription";

type Fields = Record<string, unknown>;

const TAG = "[whisperx-chunked]";
const PRE_SEGMENTED_SECONDS = 900;
const POLL_MS = 2500;
const log = (message: string) => console.info(`${TAG} ${message}`);
const whole = (s: number) => s.toFixed(0);

/** Everything one run shares between its units; changed only between awaits. */
interface Run {
  input: StepInput;
  stepId: string;
  executionId: string | null;
  usageTranscriptId: string;
  channelIndex: number | undefined;
  chunks: ChunkProgressEntry[];
  /** Single-file mode: the chunk files are this step's own and go when their unit is done. */
  ownsChunkFiles: boolean;
  words: WordJson[];
  usage: AsrUsageRow[];
}

/** The location's transcript id when it is a text, else the execution id, else "unknown". */
function usageTranscriptId(input: StepInput, location: AudioLocation): string {
  const own = location.metadata?.transcriptId;
  if (typeof own === "string") return own;
  return typeof input.executionId === "string" ? input.executionId : "unknown";
}

/** Emitted as a side event when the run gives a callback, else stored; nothing without an execution id. */
function publishProgress(run: Run): void {
  if (!run.executionId) return;
  const list = run.chunks.map((c) => ({ ...c }));
  const emit = run.input.metadata?.[TAVIK_EMIT_METADATA_KEY];
  if (typeof emit === "function") {
    (emit as (event: MetadataEvent) => void)({ kind: "transcript.chunkProgress", value: list });
    return;
  }
  updateTranscriptChunkProgress(run.executionId, JSON.stringify(list)).catch(() => {});
}

function setStatus(run: Run, unit: TranscribeUnit, status: ChunkStatus, change: Partial<ChunkProgressEntry> = {}): void {
  for (const index of unit.sourceChunkIndices) {
    const chunk = run.chunks[index];
    run.chunks[index] = { ...chunk, status, ...change, wordCount: chunk.wordCount + (change.wordCount ?? 0) };
  }
  publishProgress(run);
}

async function transcribeUnit(run: Run, unit: TranscribeUnit): Promise<void> {
  const head = `${TAG} unit[${unit.unitIndex}]`;
  try {
    setStatus(run, unit, "RUNNING");
    const audioUrl = await uploadFileToReplicate(unit.artifactPath);
    const model = await whisperxModelHandle();
    const created = await createWhisperxPrediction(audioUrl, await getUserSettings(), head, model);
    const context = {
      model,
      eventId: newUsageEventId(() => `evt_${Date.now()}_${Math.random().toString(36).slice(2)}`),
      transcriptId: run.usageTranscriptId,
      executionId: run.executionId,
      stepId: run.stepId,
      stepOrder: unit.unitIndex,
      audioSecondsBilled: Math.max(0, unit.endSec - unit.startSec),
      usageStage: "audio-to-text",
    };
    run.usage.push(asrUsageRow(context, created));
    const { final, lastStatus } = await finishWhisperxPrediction(created, POLL_MS);
    run.usage.push(asrUsageRow(context, created, { prediction: final, lastStatus }));
    const words = segmentsToWords((final.output as { segments?: unknown } | null)?.segments, {
      offsetSec: unit.startSec,
      missingSegmentEnd: "zero",
      channelIndex: run.channelIndex,
    });
    run.words.push(...words);
    setStatus(run, unit, "COMPLETED", { wordCount: words.length });
    await cleanUp(run, unit);
  } catch (error) {
    console.warn(`${head} failed: ${errorText(error)}`);
    setStatus(run, unit, "FAILED", { error: errorText(error) });
  }
}

/** The chunk files this step cut, and a joined unit file; failures to delete are ignored. */
async function cleanUp(run: Run, unit: TranscribeUnit): Promise<void> {
  const ownChunks = unit.sourceChunkIndices.map((i) => run.chunks[i].artifactPath);
  const paths = run.ownsChunkFiles ? ownChunks : [];
  if (unit.artifactPath !== ownChunks[0]) paths.push(unit.artifactPath);
  for (const path of paths) await deleteFile(path).catch(() => {});
}

/** Pre-segmented chunks of more than one: grouped and joined, one after another, before any recognition. */
async function buildUnits(chunks: ChunkProgressEntry[], preSegmented: boolean): Promise<TranscribeUnit[]> {
  if (!preSegmented || chunks.length <= 1) return chunks.map((c, i) => unitOf(i, [c], c.artifactPath));
  const groups = groupChunks(chunks);
  const units: TranscribeUnit[] = [];
  for (const [i, group] of groups.entries()) {
    let path = group[0].artifactPath;
    const span = `(${whole(group[0].startSec)}–${whole(group[group.length - 1].endSec)}s)`;
    if (group.length > 1) {
      const joined = await concatenateAudioFiles(group.map((c) => c.artifactPath));
      if (typeof joined?.file_path === "string" && joined.file_path !== "") path = joined.file_path;
      log(`  super-batch[${i}]: concat ${group.length} chunks → ${baseName(path)} ${span}`);
    } else {
      log(`  super-batch[${i}]: single chunk ${baseName(path)} ${span}`);
    }
    units.push(unitOf(i, group, path));
  }
  log(`Grouped ${chunks.length} pre-segmented chunks into ${units.length} super-batch(es) (max ${MAX_WHISPERX_BATCH_SECONDS}s each)`);
  return units;
}

function logSummary(run: Run, units: TranscribeUnit[]): void {
  log(`Transcription complete — ${units.length} unit(s), ${run.chunks.length} source chunk(s), ${run.words.length} words`);
  for (const u of units) log(`  unit[${u.unitIndex}] ${whole(u.startSec)}–${whole(u.endSec)}s → chunks [${u.sourceChunkIndices.join(", ")}]`);
  for (const c of run.chunks) {
    log(`  chunk[${c.chunkIndex}] ${whole(c.startSec)}–${whole(c.endSec)}s → status=${c.status}  words=${c.wordCount}${c.error ? `  error=${c.error}` : ""}`);
  }
  if (run.words.length > 0) log(`Merged range: ${run.words[0].start.toFixed(2)}s – ${run.words[run.words.length - 1].end.toFixed(2)}s`);
  const bySpeaker = new Map<string, number>();
  for (const w of run.words) bySpeaker.set(w.speaker ?? "NONE", (bySpeaker.get(w.speaker ?? "NONE") ?? 0) + 1);
  log(`Speaker distribution (pre-channel-assignment): ${[...bySpeaker].map(([s, n]) => `${s}=${n}`).join(", ")}`);
}

function traceUsage(run: Run): void {
  const context = { transcriptId: run.usageTranscriptId, stepId: run.stepId };
  const chunkCount = run.chunks.length;
  if (run.usage.length === 0) {
    usageTraceLog("whisperx_chunked", "chunked ASR finished — no aiUsage rows recorded", { chunkCount }, context);
    return;
  }
  const costs = run.usage.map((row) => ({ chunk: row.stepOrder, costUsd: row.costUsd, predictionId: (row.metadata as Fields | null)?.predictionId }));
  const paid = costs.filter((c) => typeof c.costUsd === "number" && c.costUsd > 0).length;
  usageTraceLog("whisperx_chunked", `chunked ASR finished — ${run.usage.length} usage row(s), ${paid} with costUsd > 0`, { chunkCount, costs }, context);
}

/** @public */
export class WhisperXTranscriptionChunkedStep implements RecipeStep {
  id = "whisperx-transcription-chunked";
  name = "WhisperX Transcription (Chunked)";
  inputType = "AudioLocation";
  outputType = "WordJsonArray";
  costEstimate = 0.01;
  ui = { label: "Chunk+Transcribe", colorClass: "bg-yellow-700" };

  constructor(public options: { segmentSeconds?: number; concurrency?: number; prioritizeFirst20Min?: boolean } = {}) {}

  async run(input: StepInput): Promise<StepOutput<WordJson[]>> {
    const started = Date.now();
    const location = input.data as AudioLocation;
    const optionSeconds = this.options.segmentSeconds ?? 600;
    const concurrency = Math.max(1, this.options.concurrency ?? 2);
    log(`Starting — file=${location.fileName}  segSec=${optionSeconds}  concurrency=${concurrency}`);
    let settings: UserSettings | null = null;
    try {
      settings = await getUserSettings();
    } catch {
      // recognition reads the settings again per unit
    }
    if (settings?.enableChunking === false) return new WhisperXTranscriptionStep().run(input);

    const executionId = typeof input.executionId === "string" ? input.executionId : null;
    const mixChunkPaths = input.metadata?.mixChunkPaths;
    const preSegmented = Array.isArray(mixChunkPaths) && mixChunkPaths.length > 0;
    const ids = { stepId: this.id, executionId: input.executionId };
    try {
      let segmentSeconds: number;
      let totalSec: number;
      let paths: string[];
      if (preSegmented) {
        segmentSeconds = PRE_SEGMENTED_SECONDS;
        paths = mixChunkPaths.map(String);
        const given = input.metadata?.totalDurationSec;
        totalSec = typeof given === "number" && given !== 0 ? given : paths.length * segmentSeconds;
        log(`Using ${paths.length} pre-segmented mix chunks from multi-TRM chunker (totalDuration=${totalSec.toFixed(1)}s)`);
        for (const [i, path] of paths.entries()) log(`  chunk[${i}]: ${baseName(path)}`);
      } else {
        const fromSettings = settings?.segmentSeconds;
        segmentSeconds = typeof fromSettings === "number" && fromSettings !== 0 ? fromSettings : optionSeconds;
        totalSec = probedDuration(await ffprobeAudio(location.filePath));
        log(`Single file mode: duration=${totalSec.toFixed(1)}s — segmenting…`);
        const reply = await segmentAudioFile(location.filePath, segmentSeconds, executionId?.trim() || null);
        paths = Array.isArray(reply?.files) ? reply.files : [];
        log(`Segmented into ${paths.length} chunks`);
      }
      const run: Run = {
        input,
        stepId: this.id,
        executionId,
        usageTranscriptId: usageTranscriptId(input, location),
        channelIndex: channelIndexOf(location.metadata),
        chunks: chunkProgressEntries(paths, segmentSeconds, totalSec),
        ownsChunkFiles: !preSegmented,
        words: [],
        usage: [],
      };
      const units = await buildUnits(run.chunks, preSegmented);
      await boundedParallelMap(units, concurrency, (unit) => transcribeUnit(run, unit));
      run.words.sort((a, b) => a.start - b.start);
      logSummary(run, units);
      traceUsage(run);
      return createStepOutput(run.words, {
        ...ids,
        processingTime: Date.now() - started,
        metadata: {
          durationSec: totalSec,
          segmentSeconds,
          chunkCount: run.chunks.length,
          transcribeUnitCount: units.length,
          maxWhisperxBatchSeconds: MAX_WHISPERX_BATCH_SECONDS,
          ...(run.usage.length > 0 ? { aiUsage: run.usage } : {}),
        },
      });
    } catch (error) {
      return createStepOutput([], { ...ids, error: errorText(error) });
    }
  }
}
