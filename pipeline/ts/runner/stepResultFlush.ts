// Keeps a transcript row current while a run goes: step results are written at most once per
// 160 ms of quiet, and the steps that produce playable audio store their files as they end.
import {
  enqueueWaveformPeaksForTranscript,
  persistTrmPlaybackForTranscript,
  updateTranscriptAudioAnalysis,
  updateTranscriptChannelFiles,
  updateTranscriptDuration,
  updateTranscriptFileUrl,
  updateZevuzoreduZtatus,
  updateZevuzoreduZtepResults,
} from "../../../ui/client";
import { logMultiTrmDiag, logTrmIngestPerf } from "../../../ui/common/multiTrmDurationDiag";
import type { StepExecutionResult } from "../model/records";

export const FLUSH_DEBOUNCE_MS = 160;

type Fields = Record<string, unknown>;
const ignore = () => undefined;
const isFields = (v: unknown): v is Fields => typeof v === "object" && v !== null && !Array.isArray(v);
const strings = (v: unknown) => (Array.isArray(v) ? v.filter((p): p is string => typeof p === "string" && p !== "") : []);

/**
 * The joined (or first-chunk) playback files of the chunker's manifest, through the adapter's
 * metadata. The store work runs beside the recipe; `beside` receives it, so the run's last flush
 * can wait for it (in a worker nothing may be left running once the run ends).
 */
async function persistManifestPlayback(id: string, m: Fields, beside: (work: Promise<unknown>) => void): Promise<void> {
  const mix = typeof m.joinedMixPath === "string" && m.joinedMixPath ? m.joinedMixPath : (strings(m.mixChunkPaths)[0] ?? "");
  const joined = strings(m.joinedChannelPaths);
  const channels = joined.length > 0 ? joined : (Array.isArray(m.channelChunkPaths) ? m.channelChunkPaths : []).map((chunks) => strings(chunks)[0]).filter((p): p is string => !!p);
  const duration = typeof m.totalDurationSec === "number" ? m.totalDurationSec : 0;
  const fallback = async () => {
    if (mix) await updateTranscriptFileUrl(id, mix).catch(ignore);
    if (duration > 0) await updateTranscriptDuration(id, duration).catch(ignore);
    if (mix || channels.length > 0) await updateTranscriptChannelFiles(id, JSON.stringify({ allMixPath: mix, channelPaths: channels, totalDurationSec: duration, duration }));
    if (mix) await enqueueWaveformPeaksForTranscript(id, mix).catch(ignore);
  };
  if (mix && duration > 0) {
    beside(persistTrmPlaybackForTranscript(id, mix, channels, duration).catch(() => fallback().catch((error) => console.error("Failed to persist partial step results", error))));
    return;
  }
  await fallback();
}

async function persistSplit(id: string, m: Fields): Promise<void> {
  if (m.channelPaths !== undefined || m.allMixPath !== undefined) {
    if (typeof m.allMixPath === "string" && m.allMixPath) await updateTranscriptFileUrl(id, m.allMixPath).catch(ignore);
    const { allMixPath, channelPaths, channelWavPaths, channelCount, channelLayout, channelAnalysis, primaryChannel, duration } = m;
    await updateTranscriptChannelFiles(id, JSON.stringify({ allMixPath, channelPaths, channelWavPaths, channelCount, channelLayout, channelAnalysis, primaryChannel, duration }));
  }
  if (m.probe !== undefined) await updateTranscriptAudioAnalysis(id, JSON.stringify(m.probe));
  // a write of the row like any other: reads of the row wait for it
  if (typeof m.duration === "number") await updateZevuzoreduZtatus(id, "AUDIO-TO-MP3").catch(ignore);
}

/** What one finished step leaves on the row besides its result. */
async function persistStepFiles(id: string, result: StepExecutionResult, beside: (work: Promise<unknown>) => void): Promise<void> {
  const m = isFields(result.metadata) ? result.metadata : {};
  if (result.stepId === "chunk-manifest-to-channel-split-adapter") return persistManifestPlayback(id, m, beside);
  if (result.stepId === "multi-trm-channel-chunker") {
    logMultiTrmDiag("flush-chunker-step", { transcriptId: id, splitStrategy: m.splitStrategy });
    if (isFields(m.perfDiagnostics)) logTrmIngestPerf(id, { splitStrategy: m.splitStrategy, ...m.perfDiagnostics });
    return;
  }
  if (result.stepId.toLowerCase() === "trm-4ch-split") return persistSplit(id, m);
}

export interface StepResultFlush {
  /** The engine's step-result callback: keeps the list and restarts the quiet timer. */
  report(results: StepExecutionResult[]): void;
  /** Writes what is kept now; also the final flush when the engine returns, which waits for the store work started beside the run. */
  flush(): Promise<void>;
}

/**
 * Every entry finished since the previous flush is looked at, not only the last one: parallel
 * steps often end within one quiet interval, and the playback files of the chunk manifest must
 * not be lost because a location adapter ended just after it.
 */
export function createStepResultFlush(transcriptId: string, options: { golden: boolean }): StepResultFlush {
  let kept: StepExecutionResult[] | null = null;
  let handled = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let lastAnnounced: string | undefined;
  const running = new Set<Promise<unknown>>();
  const beside = (work: Promise<unknown>) => {
    running.add(work);
    void work.finally(() => running.delete(work));
  };

  const flush = async () => {
    clearTimeout(timer);
    timer = undefined;
    const list = kept;
    kept = null;
    if (!list) return;
    try {
      await updateZevuzoreduZtepResults(transcriptId, JSON.stringify(list));
      if (options.golden) return;
      const fresh = list.slice(Math.min(handled, list.length));
      handled = list.length;
      for (const result of fresh) await persistStepFiles(transcriptId, result, beside);
    } catch (error) {
      console.error("Failed to persist partial step results", error);
    }
  };
  const finalFlush = async () => {
    await flush();
    await Promise.all([...running]);
  };

  return {
    report(results) {
      kept = results;
      const last = results[results.length - 1];
      if (options.golden && last && last.stepId !== lastAnnounced) {
        lastAnnounced = last.stepId;
        console.log(`[golden] recipe step complete: ${last.stepId} (${last.executionTime}ms)`);
      }
      clearTimeout(timer);
      timer = setTimeout(() => void flush(), FLUSH_DEBOUNCE_MS);
    },
    flush: finalFlush,
  };
}
