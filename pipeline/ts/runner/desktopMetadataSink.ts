// The sink that turns a run's side events into store commands on its transcript. Only the
// ledger and the optional writes guard their own failures; the others reach the engine, which
// swallows a sink's failure. (The client's writers drop the cached row as they go.)
import {
  appendTranscriptTimingEvent,
  updateTranscriptActivityAnalysis,
  updateTranscriptAudioAnalysis,
  updateTranscriptChannelConfig,
  updateTranscriptChannelFiles,
  updateTranscriptChannelPeaks,
  updateTranscriptChunkProgress,
  updateTranscriptData,
  updateTranscriptDuration,
  updateTranscriptFileUrl,
  updateTranscriptMatchPercent,
  updateTranscriptOvertalkRegions,
  updateTranscriptWordCounts,
} from "../../../ui/client";
import { withPerfTrace } from "../../../ui/common/perfTrace";
import type { MetadataEvent, MetadataSink, MetadataSinkContext, WordJson } from "../model/records";
import { applyUsageAiEventToLedger } from "../usage/ledger";

const ignore = () => undefined;

/** Appends the milestone; a milestone lost loses nothing else. */
export function appendMilestone(transcriptId: string, name: string): Promise<void> {
  return appendTranscriptTimingEvent(transcriptId, { kind: "timing.milestone", value: { name, at: Date.now(), deltaFromCreatedMs: 0 } }).catch(ignore);
}

/** The words' texts joined by single blanks, a missing text as an empty one. */
export const wordsText = (words: readonly Partial<WordJson>[]) => words.map((w) => (typeof w?.word === "string" ? w.word : "")).join(" ");

const writeWords = (id: string, words: readonly Partial<WordJson>[]) => {
  const text = wordsText(words);
  return updateTranscriptData(id, text, JSON.stringify(words), text);
};

const TIMING_KINDS = new Set(["timing.step", "timing.job", "timing.milestone", "timing.span", "timing.frame", "recipe.stepOutcome"]);
const isPositiveNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v) && v > 0;

async function handle(event: MetadataEvent, context: MetadataSinkContext): Promise<void> {
  const id = context.transcriptId;
  const { value } = event;
  const json = () => JSON.stringify(value);
  switch (event.kind) {
    case "transcript.chunkProgress":
      await updateTranscriptChunkProgress(id, json());
      if (Array.isArray(value) && value.some((chunk) => String((chunk as { status?: unknown })?.status ?? "").toUpperCase() === "COMPLETED")) {
        await appendMilestone(id, "transcription.firstChunk");
      }
      return;
    case "transcript.words": {
      const words = Array.isArray(value) ? (value as Partial<WordJson>[]) : [];
      await withPerfTrace(
        "recipe.sink.transcriptWords",
        async () => {
          await writeWords(id, words);
          await updateTranscriptMatchPercent(id, String(words.length));
          await updateTranscriptWordCounts(id, words.length, words.length);
        },
        { category: "recipe", transcriptId: id, meta: { wordCount: words.length } },
      );
      return;
    }
    case "transcript.activityAnalysis":
      return updateTranscriptActivityAnalysis(id, json());
    case "audio.fileUrl":
      await updateTranscriptFileUrl(id, String(value)).catch(ignore);
      await appendMilestone(id, "audio.playable");
      return;
    case "audio.channelFiles":
      return updateTranscriptChannelFiles(id, json());
    case "audio.probe":
      return updateTranscriptAudioAnalysis(id, json());
    case "audio.duration":
      if (isPositiveNumber(value)) await updateTranscriptDuration(id, value);
      return;
    case "audio.channelConfig":
      return updateTranscriptChannelConfig(id, json());
    case "peaks.channels":
      await updateTranscriptChannelPeaks(id, json());
      await appendMilestone(id, "peaks.first");
      return;
    case "overtalk.regions":
      return updateTranscriptOvertalkRegions(id, json());
    case "usage.aiEvent":
      return withPerfTrace("recipe.sink.usageLedger", () => applyUsageAiEventToLedger(value, context), { category: "recipe", transcriptId: id });
    case "telemetry.append": {
      const { key, payload } = (value ?? {}) as { key?: unknown; payload?: unknown };
      await appendTranscriptTimingEvent(id, { key, payload }).catch(ignore);
      return;
    }
    default:
      if (TIMING_KINDS.has(event.kind)) await appendTranscriptTimingEvent(id, event).catch(ignore);
  }
}

export function createDesktopMetadataSink(): MetadataSink {
  return { id: "desktop-metadata", handle };
}
