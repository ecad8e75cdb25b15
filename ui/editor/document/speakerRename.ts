// A speaker renamed from the transcript: one segment's words, or everywhere the old label is used
// (words and the configured channels of that label).
import type { ChannelLabel } from "./commit";
import { cleanSpeaker } from "./speakerLabels";
import { type EditorWord, renamedSpeaker } from "./words";

export interface TranscriptRenameRequest {
  newLabel: string;
  scope: string;
  originalLabel: string;
  globalWordIndices: readonly number[];
}

export const renamedWord = (w: EditorWord, label: string): EditorWord => ({ ...w, speaker: renamedSpeaker(w.speaker, label) });

export interface TranscriptRename<C> {
  words: EditorWord[];
  /** The channel configuration when a channel was renamed with it. */
  channelConfig?: C[];
  description: string;
}

export function renameSpeakerFromTranscript<C extends { label: string }>(
  words: readonly EditorWord[],
  channelConfig: readonly C[],
  request: TranscriptRenameRequest,
): TranscriptRename<C> | undefined {
  const next = request.newLabel.trim();
  if (!next) return undefined;
  if (request.scope === "segment") {
    const at = new Set(request.globalWordIndices.filter((i) => Number.isInteger(i) && i >= 0 && i < words.length));
    if (at.size === 0) return undefined;
    return { words: words.map((w, i) => (at.has(i) ? renamedWord(w, next) : w)), description: `Renamed segment to ${next}` };
  }
  const old = request.originalLabel.trim();
  if (!old) return undefined;
  const renamed = words.map((w) => (cleanSpeaker(w.speaker) === old ? renamedWord(w, next) : w));
  const channelsHit = channelConfig.some((c) => (c.label ?? "").trim() === old);
  return {
    words: renamed,
    channelConfig: channelsHit ? channelConfig.map((c) => ((c.label ?? "").trim() === old ? { ...c, label: next } : c)) : undefined,
    description: `Renamed ${old} → ${next}`,
  };
}

/** The labels of a channel list, as an edit records them. */
export function channelLabelsOf(config: readonly { index: number; label: string }[]): ChannelLabel[] {
  return config.map((c) => ({ index: c.index, label: c.label }));
}

/** The list with the recorded labels on its channels of those indices; the rest as they are. */
export function withChannelLabels<C extends { index: number; label: string }>(config: readonly C[], labels: readonly ChannelLabel[]): C[] {
  const byIndex = new Map(labels.map((l) => [l.index, l.label]));
  return config.map((c) => {
    const label = byIndex.get(c.index);
    return label === undefined || label === c.label ? c : { ...c, label };
  });
}
