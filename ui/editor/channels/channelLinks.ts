// Channel links: whether the enabled channels hide every word, the enablement repair, the check
// for a channel that the speaker assignment excluded as bleed although it carries the loudest
// speech, and the re-run of the channel-based speaker assignment over the stored loudness data.
import { ChannelBasedSpeakerAssignmentStep, type ChannelVolumeEntry, createStepInput } from "../../../pipeline/ts";
import type { EditorWord } from "../document/words";

interface ChannelEntry {
  index: number;
  enabled: boolean;
}

/** null means every channel is enabled. */
export type EnabledChannelSet = ReadonlySet<number> | null;

export function enabledChannelSetOf(config: readonly ChannelEntry[]): EnabledChannelSet {
  if (config.every((c) => c.enabled)) return null;
  return new Set(config.filter((c) => c.enabled).map((c) => c.index));
}

const hasChannel = (w: { channel?: number | null }): w is { channel: number } => typeof w.channel === "number";

export function enabledChannelsHideAllWords(words: readonly { channel?: number | null }[], enabled: EnabledChannelSet, channelCount: number): boolean {
  if (words.length === 0 || channelCount <= 1 || enabled === null) return false;
  return !words.some((w) => !hasChannel(w) || enabled.has(w.channel));
}

/** The configuration with the channels that hold words enabled (all of them when that is not enough), or null when nothing changes. */
export function repairChannelEnablement<E extends ChannelEntry>(config: readonly E[], words: readonly { channel?: number | null }[]): E[] | null {
  if (config.length < 2 || words.length === 0) return null;
  const wordChannels = new Set(words.filter(hasChannel).map((w) => w.channel));
  let next = config.map((c) => (wordChannels.has(c.index) ? { ...c, enabled: true } : c));
  if (wordChannels.size === 0 || enabledChannelsHideAllWords(words, enabledChannelSetOf(next), next.length)) next = config.map((c) => ({ ...c, enabled: true }));
  return next.some((c, i) => c.enabled !== config[i].enabled) ? next : null;
}

export interface AssignmentMetadata {
  bleedChannelsExcluded?: unknown;
  activeChannels?: unknown;
}

export interface ChannelMismatch {
  excludedChannels: number[];
  silentOnExcluded: number[];
  dominantExcludedChannel: number;
}

const numbers = (value: unknown): number[] => (Array.isArray(value) ? value.filter((v): v is number => typeof v === "number" && Number.isFinite(v)) : []);

const peakOf = (entry: ChannelVolumeEntry | undefined) =>
  (entry?.rms ?? []).reduce((m: number, v) => (typeof v === "number" && v > m ? v : m), 0);

export function detectExcludedChannelMismatch(
  words: readonly { channel?: number | null }[],
  series: readonly ChannelVolumeEntry[] | null | undefined,
  metadata: AssignmentMetadata | null | undefined,
): ChannelMismatch | null {
  if (!series || !metadata) return null;
  const excludedChannels = numbers(metadata.bleedChannelsExcluded);
  if (excludedChannels.length === 0) return null;
  const withWords = new Set(words.filter(hasChannel).map((w) => w.channel));
  const silentOnExcluded = excludedChannels.filter((ch) => !withWords.has(ch));
  if (silentOnExcluded.length === 0) return null;
  const peak = (ch: number) => peakOf(series.find((e) => e.ch === ch));
  const overall = Math.max(0, ...series.map((e) => peakOf(e)));
  let dominant = silentOnExcluded[0];
  for (const ch of silentOnExcluded) if (peak(ch) > peak(dominant)) dominant = ch;
  const active = numbers(metadata.activeChannels);
  if (!active.includes(dominant) && !(peak(dominant) >= 0.9 * overall)) return null;
  return { excludedChannels, silentOnExcluded, dominantExcludedChannel: dominant };
}

export interface ChannelLinkBannerState {
  channelFilterHidesAll: boolean;
  mismatch: ChannelMismatch | null;
}

/** What the banner reports, or null when it does not show: dismissed, no words, one channel, or nothing wrong. */
export function channelLinkBannerState(input: {
  dismissed: boolean;
  words: readonly { channel?: number | null }[];
  config: readonly ChannelEntry[];
  series: readonly ChannelVolumeEntry[] | null | undefined;
  assignment: AssignmentMetadata | null | undefined;
}): ChannelLinkBannerState | null {
  if (input.dismissed || input.words.length === 0 || input.config.length <= 1) return null;
  const channelFilterHidesAll = enabledChannelsHideAllWords(input.words, enabledChannelSetOf(input.config), input.config.length);
  const mismatch = detectExcludedChannelMismatch(input.words, input.series, input.assignment);
  return channelFilterHidesAll || mismatch ? { channelFilterHidesAll, mismatch } : null;
}

/** The metadata of the last "channel-based-speaker-assignment" result in the stored step results. */
export function assignmentMetadataOf(stepResultsJson: string | null | undefined): AssignmentMetadata | null {
  try {
    const parsed: unknown = stepResultsJson ? JSON.parse(stepResultsJson) : null;
    if (!Array.isArray(parsed)) return null;
    const result = [...parsed].reverse().find((r) => (r as { stepId?: unknown } | null)?.stepId === "channel-based-speaker-assignment") as { metadata?: unknown } | undefined;
    const metadata = result?.metadata;
    return metadata && typeof metadata === "object" ? (metadata as AssignmentMetadata) : null;
  } catch {
    return null;
  }
}

type ChannelAssignmentRepair = { ok: true; words: EditorWord[] } | { ok: false; error: string };

/** @public The banner's repair runs it through `repairChannelLinks`. */
export async function repairChannelAssignment(input: {
  transcriptId: string;
  words: readonly EditorWord[];
  channelVolumeSeries: readonly ChannelVolumeEntry[];
  totalDurationSec?: number;
  trmCount?: number;
}): Promise<ChannelAssignmentRepair> {
  const step = new ChannelBasedSpeakerAssignmentStep();
  const output = await step.run(
    createStepInput([...input.words], {
      stepId: step.id,
      executionId: input.transcriptId,
      metadata: {
        channelVolumeData: input.channelVolumeSeries.map((e) => ({ ...e, rms: [...e.rms] })),
        totalDurationSec: input.totalDurationSec,
        trmCount: input.trmCount ?? 1,
      },
    }),
  );
  if (!output.success || output.error) return { ok: false, error: output.error || "Channel assignment repair failed" };
  if ((output.metadata as { skipped?: unknown } | undefined)?.skipped === true) return { ok: false, error: "Channel assignment was skipped (missing volume data)" };
  return { ok: true, words: output.data as EditorWord[] };
}

export const NO_LOUDNESS_DATA = "No channel loudness data is stored for this transcript, so its channel links cannot be repaired";
export const REPAIR_NOT_SAVED = "The repaired channel links could not be saved";

/**
 * The banner's repair: the assignment re-run over the stored loudness series and the words saved
 * at once. Without a series, a failed run or a refused save it throws the cause (nothing is saved
 * by a failed run).
 */
export async function repairChannelLinks(input: {
  transcriptId: string;
  words: readonly EditorWord[];
  channelVolumeSeries: readonly ChannelVolumeEntry[] | null | undefined;
  totalDurationSec?: number;
  sourcePaths: readonly (string | null | undefined)[];
  saveWordsNow: (words: EditorWord[]) => Promise<boolean>;
}): Promise<void> {
  if (!input.channelVolumeSeries || input.channelVolumeSeries.length === 0) throw new Error(NO_LOUDNESS_DATA);
  const result = await repairChannelAssignment({
    transcriptId: input.transcriptId,
    words: input.words,
    channelVolumeSeries: input.channelVolumeSeries,
    totalDurationSec: input.totalDurationSec,
    trmCount: trmCountOf(input.sourcePaths),
  });
  if (!result.ok) throw new Error(result.error);
  if (!(await input.saveWordsNow(result.words))) throw new Error(REPAIR_NOT_SAVED);
}

/** The number of the transcript's source paths that end in ".trm", or undefined when there is none. */
function trmCountOf(paths: readonly (string | null | undefined)[]): number | undefined {
  const count = paths.filter((p) => typeof p === "string" && p.toLowerCase().endsWith(".trm")).length;
  return count > 0 ? count : undefined;
}
