// "channel-based-speaker-assignment": each word's channel is the channel loudest over its own span;
// its speaker becomes that channel's label unless a diarization label is kept. For court
// recordings (TRM runs) one of four strategies is chosen first from the channel levels and the
// diarization labels.
import { getTranscript } from "../../../ui/client";
import {
  activeChannelsLookLikeOneVoice,
  type ChannelVolumeEntry,
  channelVolumeFromTranscriptRow,
  countActiveChannelsFromVolume,
  detectBleedChannels,
  dominantChannelByPeakRms,
  dominantChannelOverSpan,
  type OvertalkRegion,
  parseChannelVolumeFromMetadata,
  parseOvertalkRegionsFromMetadata,
} from "../channels/channelLevels";
import { createStepOutput, type RecipeStep, type StepInput, type WordJson } from "../model/records";
import { wordsOf } from "./stepContext";

type Fields = Record<string, unknown>;

export type SpeakerStrategy = "diarization_preserved" | "channel_rms" | "single_active_channel" | "default";
type VolumeSource = "metadata" | "db" | "none";

const TAG = "[channel-based-speaker-assignment]";
const VOLUME_LOAD_ATTEMPTS = 3;
const VOLUME_LOAD_PAUSE_MS = 2000;
const OVERTALK_CONFIDENCE = 0.55;
const NO_VOLUME_FOR_TRM = `${TAG} TRM transcript requires channel volume data for speaker assignment (channel-volume-analysis must complete with non-empty RMS).`;

const isFields = (value: unknown): value is Fields => typeof value === "object" && value !== null && !Array.isArray(value);
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));
const channelLabel = (ch: number) => `CHANNEL_${ch}`;

/** A label from speech recognition's diarization ("SPEAKER_…" in any case), which assignment keeps. */
export function shouldPreserveDiarizationSpeaker(speaker: unknown): speaker is string {
  if (typeof speaker !== "string") return false;
  const trimmed = speaker.trim();
  return trimmed !== "" && trimmed.toUpperCase().startsWith("SPEAKER_");
}

export function countDistinctDiarizationSpeakers(words: readonly WordJson[]): { count: number; sample: string[] } {
  const labels = new Set<string>();
  for (const word of words) if (shouldPreserveDiarizationSpeaker(word.speaker)) labels.add(word.speaker.trim());
  return { count: labels.size, sample: [...labels].slice(0, 5) };
}

/** A court-recorder run: the run counted TRM files, or the import's provenance did. */
export function isTrmSpeakerAssignmentRun(metadata: Fields | undefined): boolean {
  const positive = (value: unknown) => typeof value === "number" && value > 0;
  const provenance = metadata?.tavikRecipeProvenance;
  return positive(metadata?.trmCount) || (isFields(provenance) && positive(provenance.trmFileCount));
}

/** The manifest's duration, else the last word's end, else 1 s. */
export function resolveSpeakerAssignmentDurationSec(words: readonly WordJson[], metadata: Fields | undefined): number {
  const total = metadata?.totalDurationSec;
  if (typeof total === "number" && total > 0) return total;
  const lastEnd = words[words.length - 1]?.end;
  return typeof lastEnd === "number" && lastEnd > 0 ? lastEnd : 1;
}

export function resolveTrmSpeakerStrategy(words: readonly WordJson[], data: readonly ChannelVolumeEntry[]) {
  const { activeChannelCount, activeChannels } = countActiveChannelsFromVolume(data);
  const diarization = countDistinctDiarizationSpeakers(words);
  const crosstalk = activeChannelCount >= 2 && activeChannelsLookLikeOneVoice(data, activeChannels);
  const strategy: SpeakerStrategy =
    diarization.count >= 2
      ? "diarization_preserved"
      : activeChannelCount >= 2 && !crosstalk
        ? "channel_rms"
        : activeChannelCount >= 1
          ? "single_active_channel"
          : "default";
  return { strategy, activeChannelCount, activeChannels, distinctDiarizationSpeakers: diarization.count, diarizationSpeakerSample: diarization.sample };
}

export const isTimeInOvertalkRegion = (t: number, regions: readonly OvertalkRegion[]) => regions.some((r) => r.start <= t && t < r.end);

export interface SpeakerAssignmentOptions {
  strategy: SpeakerStrategy;
  singleChannel?: number;
  overtalkRegions?: readonly OvertalkRegion[];
}

export function assignWordSpeakerFromChannelVolume(
  word: WordJson,
  data: readonly ChannelVolumeEntry[],
  durationSec: number,
  bleed: ReadonlySet<number>,
  options: SpeakerAssignmentOptions,
): WordJson {
  const midpoint = (word.start + word.end) / 2;
  const channel = dominantChannelOverSpan(data, word.start, word.end, durationSec, bleed) ?? 0;
  const label = shouldPreserveDiarizationSpeaker(word.speaker) ? word.speaker : undefined;
  // overtalk first: two people at once, the recogniser's label is the better guess
  const regions = options.overtalkRegions ?? [];
  if (regions.length > 0 && label !== undefined && isTimeInOvertalkRegion(midpoint, regions)) {
    return { ...word, channel, confidence: word.confidence ?? OVERTALK_CONFIDENCE };
  }
  switch (options.strategy) {
    case "single_active_channel": {
      const single = options.singleChannel ?? channel;
      return { ...word, channel: single, speaker: label ?? channelLabel(single) };
    }
    case "channel_rms":
      return { ...word, channel, speaker: channelLabel(channel) };
    default:
      return { ...word, channel, speaker: label ?? channelLabel(channel) };
  }
}

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** The run metadata's curves, else the stored column's, read up to three times while it arrives. */
async function loadChannelVolume(id: string, metadata: Fields): Promise<{ data?: ChannelVolumeEntry[]; source: VolumeSource }> {
  const fromRun = parseChannelVolumeFromMetadata(metadata);
  if (fromRun) return { data: fromRun, source: "metadata" };
  for (let attempt = 1; attempt <= VOLUME_LOAD_ATTEMPTS; attempt++) {
    try {
      const stored = channelVolumeFromTranscriptRow(await getTranscript(id, { full: true, force: true }));
      if (stored.length > 0) return { data: stored, source: "db" };
    } catch {
      // a failed read is one more miss
    }
    if (attempt < VOLUME_LOAD_ATTEMPTS) {
      console.log(`${TAG} channelVolumeData not in transcript yet (attempt ${attempt}/${VOLUME_LOAD_ATTEMPTS}); retrying in ${VOLUME_LOAD_PAUSE_MS} ms`);
      await pause(VOLUME_LOAD_PAUSE_MS);
    }
  }
  return { source: "none" };
}

/** @public */
export class ChannelBasedSpeakerAssignmentStep implements RecipeStep {
  id = "channel-based-speaker-assignment";
  name = "Channel-Based Speaker Assignment";
  inputType = "WordJsonArray";
  outputType = "WordJsonArray";
  ui = { label: "Channel Speaker", colorClass: "bg-teal-600" };

  async run(input: StepInput) {
    const words = wordsOf(input);
    const ids = { stepId: this.id, executionId: input.executionId };
    const id = (input.executionId ?? "").trim();
    const metadata = input.metadata ?? {};
    const trmRun = isTrmSpeakerAssignmentRun(metadata);
    if (!id) {
      console.warn(`${TAG} No transcript id — words left as they are`);
      return createStepOutput(words, { ...ids, metadata: { skipped: true, reason: "no transcript id" } });
    }
    try {
      const { data, source } = await loadChannelVolume(id, metadata);
      if (!data) {
        const skipped = { skipped: true, reason: "no channel volume data", trmRun, volumeSource: source };
        if (trmRun) return createStepOutput(words, { ...ids, metadata: skipped, error: NO_VOLUME_FOR_TRM });
        console.warn(`${TAG} No channel volume data — speakers left as they are`);
        return createStepOutput(words, { ...ids, metadata: skipped });
      }
      const durationSec = resolveSpeakerAssignmentDurationSec(words, metadata);
      const bleed = detectBleedChannels(data, durationSec);
      if (bleed.size > 0) console.log(`${TAG} Excluding bleed/mix channel(s) from assignment`, [...bleed]);
      const trm = trmRun ? resolveTrmSpeakerStrategy(words, data) : undefined;
      const strategy = trm?.strategy ?? "default";
      const singleChannel = strategy === "single_active_channel" ? dominantChannelByPeakRms(data, bleed) : undefined;
      const overtalkRegions = parseOvertalkRegionsFromMetadata(metadata);
      const out = words.map((word) => assignWordSpeakerFromChannelVolume(word, data, durationSec, bleed, { strategy, singleChannel, overtalkRegions }));
      const speakerDistribution: Record<string, number> = {};
      for (const word of out) {
        const label = word.speaker ? word.speaker : "UNKNOWN";
        speakerDistribution[label] = (speakerDistribution[label] ?? 0) + 1;
      }
      const { strategy: _chosen, ...trmDetails } = trm ?? {};
      return createStepOutput(out, {
        ...ids,
        metadata: {
          skipped: false,
          channelCount: data.length,
          wordCount: out.length,
          speakerDistribution,
          durationSecUsed: durationSec,
          volumeSource: source,
          bleedChannelsExcluded: [...bleed],
          diarizationLabelsPreserved: out.filter((word) => shouldPreserveDiarizationSpeaker(word.speaker)).length,
          speakerStrategy: strategy,
          ...trmDetails,
        },
      });
    } catch (error) {
      const message = errorText(error);
      return createStepOutput(words, { ...ids, metadata: { skipped: true, reason: message, trmRun }, error: message });
    }
  }
}
