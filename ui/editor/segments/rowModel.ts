// What a speaker block row derives from its block: the recorder channel (uniform, majority, the
// dot shown), the rows that paint the playhead live, and the speaker rename rules.
import type { WordClick } from "../audio/audioSync";
import { cleanSpeaker } from "../document/speakerLabels";
import { type EditorWord, globalIndexOf } from "../document/words";

// the channel tag is text on the dark row toolbar: these shades read at 4.5:1 or more there
const ROW_CHANNEL_COLORS = ["#60a5fa", "#34d399", "#fbbf24", "#f87171"];

export function rowChannelColor(index: number): string {
  return ROW_CHANNEL_COLORS[Math.min(3, Math.max(0, Math.floor(index)))];
}

export interface BlockChannels {
  /** Every visible word has this channel. */
  uniform?: number;
  /** The channel with most words; on a tie the one counted first. */
  majority?: number;
}

export function blockChannels(words: readonly Pick<EditorWord, "channel">[]): BlockChannels {
  const counts = new Map<number, number>();
  let allSame = words.length > 0;
  for (const w of words) {
    if (typeof w.channel !== "number") {
      allSame = false;
      continue;
    }
    if (w.channel !== words[0].channel) allSame = false;
    counts.set(w.channel, (counts.get(w.channel) ?? 0) + 1);
  }
  let majority: number | undefined;
  let best = 0;
  for (const [channel, n] of counts) {
    if (n > best) {
      best = n;
      majority = channel;
    }
  }
  return { uniform: allSame ? words[0].channel : undefined, majority };
}

/** The channel the row's chip shows: uniform, else majority, else the playhead's hint while the playhead is in the row. */
export function channelDotIndex(
  channels: BlockChannels,
  hint: { playheadChannelHint?: number | null; liveTime: number; rowStart: number; rowEnd: number },
): number {
  if (channels.uniform !== undefined) return channels.uniform;
  if (channels.majority !== undefined) return channels.majority;
  const inside = hint.liveTime >= 0 && hint.liveTime >= hint.rowStart - 0.001 && hint.liveTime <= hint.rowEnd + 0.001;
  return inside && typeof hint.playheadChannelHint === "number" ? hint.playheadChannelHint : -1;
}

const hasPlayheadRow = (p: number | null | undefined): p is number => typeof p === "number" && p >= 0;

/** Only the playhead row and its two neighbours receive the live time; the rest get −1. */
export function liveTimeForRow(index: number, playheadBlockIndex: number | null | undefined, liveTime: number): number {
  return hasPlayheadRow(playheadBlockIndex) && Math.abs(index - playheadBlockIndex) <= 1 ? liveTime : -1;
}

/** The highlight index reaches the pinned word's row and the playhead row with its neighbours. */
export function highlightIndexForRow(
  index: number,
  playheadBlockIndex: number | null | undefined,
  highlightIndex: number | null | undefined,
  pinnedWordClick: Pick<WordClick, "blockIndex"> | null | undefined,
): number | undefined {
  if (typeof highlightIndex !== "number") return undefined;
  if (pinnedWordClick && pinnedWordClick.blockIndex === index) return highlightIndex;
  return hasPlayheadRow(playheadBlockIndex) && Math.abs(index - playheadBlockIndex) <= 1 ? highlightIndex : undefined;
}

/** The prefix's label: the speaker without break signs, trimmed, else the raw text. */
export function prefixLabel(speaker: string): string {
  return cleanSpeaker(speaker) || speaker;
}

export type RenameScope = "segment" | "allChannel";

export type RenameDecision = { kind: "none" } | { kind: "close" } | { kind: "rename"; newLabel: string; scope: RenameScope };

/** Applying the popover: empty does nothing, the same name for this segment (any case) just closes. */
export function renameDecision(input: string, scope: RenameScope, currentLabel: string): RenameDecision {
  const newLabel = input.trim();
  if (!newLabel) return { kind: "none" };
  if (scope === "segment" && newLabel.toLowerCase() === currentLabel.trim().toLowerCase()) return { kind: "close" };
  return { kind: "rename", newLabel, scope };
}

/** "All ch" with the uniform channel's number; enabled only with a uniform channel. */
export function allChannelButton(uniformChannel: number | undefined): { text: string; enabled: boolean } {
  return uniformChannel === undefined ? { text: "All ch", enabled: false } : { text: `All ch ${uniformChannel + 1}`, enabled: true };
}

/** Suggestions without case-insensitive duplicates, first spelling kept. */
export function uniqueSuggestions(list: readonly string[]): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const raw of list) {
    const text = raw.trim();
    const key = text.toLowerCase();
    if (!text || seen.has(key)) continue;
    seen.add(key);
    out.push(text);
  }
  return out;
}

export interface SpeakerRenameRequest {
  newLabel: string;
  scope: RenameScope;
  channelIndex?: number;
  originalLabel: string;
  globalWordIndices: number[];
}

/** The request a row sends; nothing when none of its words is found in the list. */
export function renameRequestForBlock(
  allWords: readonly EditorWord[],
  block: { speaker: string; visibleWords: readonly EditorWord[] },
  decision: { newLabel: string; scope: RenameScope },
): SpeakerRenameRequest | undefined {
  const globalWordIndices = block.visibleWords.map((w) => globalIndexOf(allWords, w)).filter((i): i is number => i !== undefined);
  if (globalWordIndices.length === 0) return undefined;
  const request: SpeakerRenameRequest = { ...decision, originalLabel: block.speaker, globalWordIndices };
  const uniform = blockChannels(block.visibleWords).uniform;
  if (uniform !== undefined) request.channelIndex = uniform;
  return request;
}
