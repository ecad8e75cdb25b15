// The rules of "Who is speaking?": which block it opens for, the block's channel, the suggested
// speaker and the suggestion list, and the name a confirmation assigns.
import { formatClockMs } from "../document/formatters";
import type { EditorBlock, SpeakerParagraph } from "../document/paragraphs";
import { cleanSpeaker, speakerSuggestions } from "../document/speakerLabels";
import type { EditorWord } from "../document/words";
import { blockChannels } from "../segments/rowModel";
import { blockAtTimeOrNearest } from "./scrollFollow";

const EDGE_SEC = 0.001;
type Span = Pick<EditorBlock, "rowStart" | "rowEnd">;
const inside = (b: Span, t: number) => b.rowStart - EDGE_SEC <= t && t <= b.rowEnd + EDGE_SEC;

/** The block holding t, else the block whose midpoint is nearest (the first on ties); −1 without blocks or time. */
export const pickerBlockAtTime = (blocks: readonly Span[], t: number) => blockAtTimeOrNearest(blocks, t, EDGE_SEC);

/** The channel all visible words share, else the playhead's hint while the playhead is inside the block. */
export function pickerBlockChannel(block: Pick<EditorBlock, "visibleWords" | "rowStart" | "rowEnd">, t: number, hint: number | null | undefined): number | undefined {
  const uniform = blockChannels(block.visibleWords).uniform;
  if (uniform !== undefined) return uniform;
  return typeof hint === "number" && hint >= 0 && inside(block, t) ? hint : undefined;
}

export interface PickerModel {
  channel: number | undefined;
  channelLabel: string | undefined;
  suggestions: string[];
  /** "Playhead hh:mm:ss.mmm · Ch n · label". */
  playheadLine: string;
  currentSpeaker: string;
}

export function pickerModel(input: {
  block: EditorBlock;
  t: number;
  playheadChannelHint?: number | null;
  channelLabels?: readonly (string | undefined)[];
  words: readonly EditorWord[];
  paragraphs: readonly SpeakerParagraph[];
}): PickerModel {
  const { block, t, paragraphs } = input;
  const channel = pickerBlockChannel(block, t, input.playheadChannelHint);
  const channelLabel = channel !== undefined ? input.channelLabels?.[channel]?.trim() || undefined : undefined;
  const suggested = channelLabel ?? cleanSpeaker(block.speaker);
  // the paragraph after the block: the one following the last paragraph that starts inside it
  let last = -1;
  paragraphs.forEach((p, i) => {
    if (p.start <= block.rowEnd) last = i;
  });
  const suggestions = speakerSuggestions({
    words: input.words,
    speakerParagraphs: paragraphs,
    channelLabels: input.channelLabels,
    handoffContext: { suggestedSpeaker: suggested, handoffBlockIndex: last >= 0 ? last : undefined },
  });
  let playheadLine = `Playhead ${formatClockMs(t)}`;
  if (channel !== undefined) playheadLine += ` · Ch ${channel + 1}${channelLabel ? ` · ${channelLabel}` : ""}`;
  return { channel, channelLabel, suggestions, playheadLine, currentSpeaker: cleanSpeaker(block.speaker) };
}

/** The typed name wins over the chosen suggestion; empty means nothing can be assigned. */
export function pickerName(typed: string, chosen: string | undefined): string {
  return typed.trim() || (chosen ?? "").trim();
}
