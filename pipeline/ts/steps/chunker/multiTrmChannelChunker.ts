// The first step of every built-in recipe: orders the court recordings by the time in their
// names, splits them into four channels and a mix (joining first when the files allow it), joins
// the per-file pieces, cuts the mix and every channel into 900 s chunks, records the chunks in
// the store and hands on the chunk manifest.
import { checkTrmConcatCompatible, ffprobeAudio, saveAudioChunks } from "../../../../ui/client";
import { logMultiTrmDiag } from "../../../../ui/common/multiTrmDurationDiag";
import { baseName, isTrmFile, orderTrmPathsByRecordingTime } from "../../../../ui/common/recordingTime";
import { invokeRecipeFfmpeg } from "../../invoke/recipeFfmpeg";
import { type ChannelChunkManifest, createStepOutput, type RecipeStep, type StepInput } from "../../model/records";
import {
  type AudioChunkInsert,
  boundedParallelMap,
  CHANNELS_PER_TRM,
  CHUNKER_TAG,
  checkedChannelPaths,
  chunkRows,
  SEGMENT_SECONDS,
  splitMixPath,
  type TrmSegmentManifestEntry,
} from "./chunkPlan";

type Fields = Record<string, unknown>;
type SplitStrategy = "single-trm" | "join-then-split" | "per-file-split";

const SINGLE_TRACK = [".mp3", ".m4a", ".wav", ".aac", ".flac"];
const PROBES_AT_ONCE = 3;
const log = (message: string, ...rest: unknown[]) => console.info(`${CHUNKER_TAG} ${message}`, ...rest);
const warn = (message: string, ...rest: unknown[]) => console.warn(`${CHUNKER_TAG} ${message}`, ...rest);
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));
const oneDecimal = (n: number) => n.toFixed(1);
const byLocale = (a: string, b: string) => a.localeCompare(b);

/** The probed duration: `format.duration`, else `format.Duration`, else 0. */
export function probedDuration(probe: unknown): number {
  const format = (probe as { format?: Fields } | null)?.format;
  const value = format?.duration ?? format?.Duration;
  const seconds = typeof value === "string" ? Number(value) : value;
  return typeof seconds === "number" && Number.isFinite(seconds) ? seconds : 0;
}

const joinedPath = (reply: Fields, fallback: string) => (typeof reply.file_path === "string" && reply.file_path !== "" ? reply.file_path : fallback);

const emptyManifest = (transcriptId: string): ChannelChunkManifest => ({
  totalDurationSec: 0,
  mixChunkPaths: [],
  channelChunkPaths: [[], [], [], []],
  transcriptId,
});

interface Split {
  mix: string;
  channels: string[];
}

interface Run {
  transcriptId: string;
  commandTranscriptId: string | null;
  perf: Fields;
}

async function splitFile(run: Run, filePath: string, skipPersist: boolean, name: string): Promise<Split> {
  log(`Splitting channels for: ${baseName(filePath)}`);
  const started = Date.now();
  const reply = await invokeRecipeFfmpeg("split_audio_channels", { filePath, transcriptId: run.commandTranscriptId, skipPersist });
  const ms = Date.now() - started;
  log(`  split_audio_channels (${ms}ms) passes=${reply.ffmpegPassCount ?? "?"} mode=${reply.splitMode ?? "?"}`);
  run.perf.splitDurationMs = (Number(run.perf.splitDurationMs) || 0) + ms;
  run.perf.ffmpegPassCount = (Number(run.perf.ffmpegPassCount) || 0) + (Number(reply.ffmpegPassCount) || 0);
  if (reply.splitMode !== undefined) run.perf.splitMode = reply.splitMode;
  return { mix: splitMixPath(reply), channels: checkedChannelPaths(reply, name) };
}

const missingMix = (name: string) => new Error(`${CHUNKER_TAG} TRM split for "${name}" missing combined mix path`);

/** Joins the files in order; for a transcript the join lies in its own folder, since it becomes its playback. */
async function joinAudio(files: string[], transcriptId: string | null): Promise<string> {
  if (files.length === 1) return files[0];
  return joinedPath(await invokeRecipeFfmpeg("concatenate_audio_files", { filePaths: files, transcriptId }), files[0]);
}

async function perFileSplit(run: Run, trms: string[]): Promise<Split> {
  const splits: Split[] = [];
  for (const [i, path] of trms.entries()) {
    const name = baseName(path) || `trm[${i}]`;
    const split = await splitFile(run, path, true, name);
    if (!split.mix) throw missingMix(name);
    splits.push(split);
  }
  run.perf.perFileSplitCount = splits.length;
  const mix = await joinAudio(splits.map((s) => s.mix), run.commandTranscriptId);
  const channels: string[] = [];
  for (let ch = 0; ch < CHANNELS_PER_TRM; ch++) channels.push(await joinAudio(splits.map((s) => s.channels[ch]), run.commandTranscriptId));
  return { mix, channels };
}

async function joinThenSplit(run: Run, trms: string[]): Promise<Split> {
  const started = Date.now();
  const joined = await invokeRecipeFfmpeg("concatenate_trm_files", { filePaths: trms, transcriptId: run.commandTranscriptId });
  if (typeof joined.file_path !== "string" || joined.file_path === "") throw new Error(`${CHUNKER_TAG} concatenate_trm_files returned no file_path`);
  const ms = Date.now() - started;
  Object.assign(run.perf, { concatDurationMs: ms, concatMode: joined.concatMode ?? joined.mode, joinedTrmPath: joined.file_path });
  log(`Joined ${trms.length} TRM(s) → ${baseName(joined.file_path)} mode=${String(run.perf.concatMode ?? "?")} (${ms}ms)`);
  const split = await splitFile(run, joined.file_path, false, baseName(joined.file_path) || "joined");
  if (!split.mix) throw new Error(`${CHUNKER_TAG} Joined TRM split missing combined mix path`);
  return split;
}

interface Segmented {
  files: string[];
  /** The length of the recording cut, measured by the core; absent when it gave none. */
  measuredSec?: number;
}

async function segment(path: string, commandTranscriptId: string | null): Promise<Segmented> {
  if (!path) return { files: [] };
  const reply = await invokeRecipeFfmpeg("segment_audio_file", { filePath: path, segmentSeconds: SEGMENT_SECONDS, transcriptId: commandTranscriptId });
  const files = (Array.isArray(reply.files) ? (reply.files as string[]) : []).slice().sort(byLocale);
  const measured = reply.durationSec;
  return typeof measured === "number" && Number.isFinite(measured) && measured > 0 ? { files, measuredSec: measured } : { files };
}

async function chunk(input: StepInput, started: number) {
  const transcriptId = input.executionId ?? "";
  const run: Run = { transcriptId, commandTranscriptId: transcriptId.trim() !== "" ? transcriptId : null, perf: {} };
  const paths = (Array.isArray(input.data) ? input.data : []).map((item) => (typeof item === "string" ? item : String((item as { filePath?: unknown })?.filePath ?? "")));
  const trmPaths = paths.filter(isTrmFile);
  const genericPaths = trmPaths.length > 0 ? [] : paths.filter((p) => SINGLE_TRACK.some((ext) => p.toLowerCase().endsWith(ext)));
  log(`Input: ${trmPaths.length} TRM, ${genericPaths.length} generic audio path(s)`);
  if (trmPaths.length === 0 && genericPaths.length === 0) {
    warn("No TRM or supported audio (.mp3, .m4a, .wav, …)");
    return createStepOutput(emptyManifest(transcriptId), { stepId: input.stepId, error: "No TRM or supported audio files provided" });
  }
  try {
    let totalDurationSec = 0;
    let joinedMix = "";
    let joinedChannels: string[] = [];
    let strategy: SplitStrategy | undefined;
    let trms: TrmSegmentManifestEntry[] = [];
    if (trmPaths.length === 0) {
      const files = genericPaths.slice().sort(byLocale);
      log(`Generic pipeline: ${files.length} file(s) (single-track, no channel split)`);
      joinedMix = await joinAudio(files, run.commandTranscriptId);
      totalDurationSec = probedDuration(await ffprobeAudio(joinedMix));
      log(`Probed combined/generic source → ${oneDecimal(totalDurationSec)}s`);
    } else {
      const ordered = orderTrmPathsByRecordingTime(trmPaths);
      log(`Processing ${ordered.length} TRM file(s) in filename-time order:`, ordered);
      const durations = await boundedParallelMap(ordered, PROBES_AT_ONCE, async (path) => {
        const seconds = probedDuration(await ffprobeAudio(path));
        log(`Probed ${baseName(path)} → ${oneDecimal(seconds)}s`);
        return seconds;
      });
      let start = 0;
      trms = ordered.map((path, i) => {
        const entry = { path, basename: baseName(path), globalStartSec: start, durationSec: durations[i] };
        start += durations[i];
        return entry;
      });
      totalDurationSec = start;
      log(`Total duration: ${oneDecimal(totalDurationSec)}s (${oneDecimal(totalDurationSec / 60)} min)`);
      let compatible = false;
      if (ordered.length > 1) {
        try {
          const check = await checkTrmConcatCompatible(ordered);
          compatible = check.compatible === true;
          log(`TRM concat compatible=${compatible} reason=${check.reason ?? "unknown"}`);
        } catch {
          warn("check_trm_concat_compatible failed — using per-file split");
        }
      }
      strategy = ordered.length === 1 ? "single-trm" : compatible ? "join-then-split" : "per-file-split";
      Object.assign(run.perf, { splitStrategy: strategy, trmCount: ordered.length, concatCompatible: compatible });
      log(`splitStrategy=${strategy} trmCount=${ordered.length}`);
      let split: Split | undefined;
      if (strategy === "single-trm") {
        const name = baseName(ordered[0]) || "trm";
        split = await splitFile(run, ordered[0], false, name);
        if (!split.mix) throw missingMix(name);
      } else if (strategy === "join-then-split") {
        try {
          split = await joinThenSplit(run, ordered);
        } catch (error) {
          warn("join-then-split failed — falling back to per-file-split:", errorText(error));
          Object.assign(run.perf, { joinFallback: true, joinError: errorText(error) });
          strategy = "per-file-split";
          run.perf.splitStrategy = strategy;
        }
      }
      if (!split) split = await perFileSplit(run, ordered);
      joinedMix = split.mix;
      joinedChannels = split.channels;
      const present = joinedChannels.filter((c) => c !== "").length;
      if (present < CHANNELS_PER_TRM) throw new Error(`${CHUNKER_TAG} Joined TRM pipeline has ${present} channel path(s) after concat; expected 4.`);
    }
    log(`Joined mix path: ${baseName(joinedMix)} (${oneDecimal(totalDurationSec)}s)`);

    log("Segmenting joined mix into 900s chunks…");
    const mixStarted = Date.now();
    const mix = await segment(joinedMix, run.commandTranscriptId);
    const mixChunks = mix.files;
    run.perf.mixSegmentDurationMs = Date.now() - mixStarted;
    // ffprobe only estimates the length of an MP3 without a Xing header, far off for variable
    // bitrates: a single-track recording lasts what the cut measured.
    if (trmPaths.length === 0 && mix.measuredSec !== undefined) totalDurationSec = mix.measuredSec;
    log(`Mix chunks (${mixChunks.length}):`, mixChunks);
    const channelStarted = Date.now();
    const channelChunks = await Promise.all(
      joinedChannels.map(async (path, ch) => {
        log(`Segmenting joined ch${ch} into 900s chunks…`);
        const { files } = await segment(path, run.commandTranscriptId);
        log(`ch${ch} chunks (${files.length}):`, files);
        return files;
      }),
    );
    run.perf.channelSegmentDurationMs = Date.now() - channelStarted;
    run.perf.mixChunkCount = mixChunks.length;

    const rows: AudioChunkInsert[] = [chunkRows(-1, mixChunks, totalDurationSec, trms), ...channelChunks.map((files, ch) => chunkRows(ch, files, totalDurationSec, trms))].flat();
    const counts = channelChunks.map((files) => files.length);
    log(`AudioChunk rows to insert: ${rows.length}  (mix=${mixChunks.length}, ch0=${counts[0] ?? 0}, ch1=${counts[1] ?? 0}, ch2=${counts[2] ?? 0}, ch3=${counts[3] ?? 0})`);
    if (transcriptId !== "" && rows.length > 0) {
      try {
        await saveAudioChunks(transcriptId, rows);
      } catch (error) {
        warn("save_audio_chunks failed (non-fatal):", errorText(error));
      }
    }
    const processingTimeMs = Date.now() - started;
    logMultiTrmDiag("chunker-complete", {
      transcriptId,
      trmCount: trmPaths.length,
      splitStrategy: strategy,
      totalDurationSec,
      totalMin: oneDecimal(totalDurationSec / 60),
      joinedMixBasename: baseName(joinedMix),
      joinedMixPath: joinedMix,
      joinedChannelCount: joinedChannels.length,
      mixChunkCount: mixChunks.length,
      audioChunkRows: rows.length,
      processingTimeMs,
      ...run.perf,
    });
    const manifest: ChannelChunkManifest = {
      totalDurationSec,
      mixChunkPaths: mixChunks,
      channelChunkPaths: channelChunks,
      transcriptId,
      ...(joinedMix ? { joinedMixPath: joinedMix } : {}),
      ...(joinedChannels.length > 0 ? { joinedChannelPaths: joinedChannels } : {}),
    };
    const metadata: Fields = {
      trmCount: trmPaths.length,
      genericFileCount: genericPaths.length,
      singleTrackGeneric: trmPaths.length === 0 && genericPaths.length > 0,
      totalDurationSec,
      mixChunkCount: mixChunks.length,
      channelChunkCounts: counts,
      joinedMixPath: joinedMix,
      joinedChannelPaths: joinedChannels,
      ...(strategy ? { splitStrategy: strategy } : {}),
      perfDiagnostics: run.perf,
      ...(trms.length > 0 ? { trmSegmentManifest: trms } : {}),
    };
    return createStepOutput(manifest, { stepId: input.stepId, metadata, processingTime: processingTimeMs });
  } catch (error) {
    return createStepOutput(emptyManifest(transcriptId), { stepId: input.stepId, error: errorText(error) });
  }
}

/** @public */
export function createMultiTrmChannelChunkerStep(): RecipeStep {
  return {
    id: "multi-trm-channel-chunker",
    name: "Multi-TRM Channel Chunker",
    inputType: "AudioLocationArray",
    outputType: "ChannelChunkManifest",
    ui: { label: "TRM Chunker", colorClass: "bg-indigo-600" },
    run: (input) => chunk(input, Date.now()),
  };
}
