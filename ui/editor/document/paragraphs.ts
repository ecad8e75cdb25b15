// Speaker paragraphs and editor blocks derived from the word list, and the display label of a
// speaker. Both walks are linear; a block finds its first word's global index through the list's
// identity map.
import { perfTrace } from "../../common/perfTrace";
import { signBreaks } from "./paragraphBreaks";
import { type ChannelLabelEntry, cleanSpeaker, isPlaceholderSpeaker, speakerLabelText } from "./speakerLabels";
import { type EditorWord, globalIndexOf, hasBreakSign, stripBreakSigns } from "./words";

export interface SpeakerParagraph {
  speaker: string;
  words: EditorWord[];
  start: number;
  end: number;
}

export interface EditorBlock {
  speaker: string;
  visibleWords: EditorWord[];
  rowStart: number;
  rowEnd: number;
  paragraphStartSec: number;
  refKey: string;
}

/** The channel's label for a placeholder speaker on a labelled channel. */
export function placeholderChannelLabel(word: Pick<EditorWord, "speaker" | "channel">, channelConfig?: readonly ChannelLabelEntry[] | null): string | undefined {
  if (!channelConfig || channelConfig.length === 0 || typeof word.channel !== "number" || !isPlaceholderSpeaker(word.speaker)) return undefined;
  return channelConfig.find((e) => e.index === word.channel)?.label?.trim() || undefined;
}

/** The channel's label for a placeholder speaker on a labelled channel, else the speaker's own text. */
export function speakerDisplayLabel(word: Pick<EditorWord, "speaker" | "channel">, channelConfig?: readonly ChannelLabelEntry[] | null): string {
  return placeholderChannelLabel(word, channelConfig) ?? speakerLabelText(word.speaker);
}

/** A paragraph starts at every change of speaker and after every paragraph-break sign (see paragraphBreaks). */
export function buildSpeakerParagraphs(words: readonly EditorWord[], channelConfig?: readonly ChannelLabelEntry[] | null): SpeakerParagraph[] {
  const out: SpeakerParagraph[] = [];
  const breaks = signBreaks(words);
  let current: SpeakerParagraph | null = null;
  let currentSpeaker = "";
  for (let i = 0; i < words.length; i += 1) {
    const w = words[i];
    const speaker = cleanSpeaker(w.speaker);
    if (!current || speaker !== currentSpeaker || breaks[i - 1]) {
      current = { speaker: speakerDisplayLabel(w, channelConfig), words: [], start: w.start, end: w.end };
      currentSpeaker = speaker;
      out.push(current);
    }
    current.words.push(w);
    current.end = w.end;
  }
  return out;
}

/** Two paragraphs of one label join unless a sign ends the first (within one speaker only a sign ends one). */
function joinsNext(previous: SpeakerParagraph, next: SpeakerParagraph): boolean {
  const last = previous.words[previous.words.length - 1];
  if (previous.speaker !== next.speaker || !last) return false;
  return cleanSpeaker(last.speaker) !== cleanSpeaker(next.words[0]?.speaker) && !hasBreakSign(last.speaker);
}

const hasText = (w: EditorWord) => stripBreakSigns(w.word).trim() !== "";

/** Paragraphs of one label merged unless a sign breaks them; one block per merged paragraph with visible words. */
export function buildEditorBlocks(
  paragraphs: readonly SpeakerParagraph[],
  enabledChannelIndices?: ReadonlySet<number> | null,
): EditorBlock[] {
  const span = perfTrace.start("editor.blocksReady", { category: "ui" });
  const merged: SpeakerParagraph[] = [];
  for (const p of paragraphs) {
    const previous = merged[merged.length - 1];
    if (previous && joinsNext(previous, p)) {
      // the merged paragraph owns its word array (a copy made when it began), so appending stays linear
      for (const w of p.words) previous.words.push(w);
      previous.end = p.end;
    } else {
      merged.push({ ...p, words: p.words.slice() });
    }
  }
  const blocks: EditorBlock[] = [];
  merged.forEach((p, q) => {
    const visibleWords = p.words.filter(
      (w) => hasText(w) && (!enabledChannelIndices || w.channel === undefined || enabledChannelIndices.has(w.channel)),
    );
    if (visibleWords.length === 0) return;
    blocks.push({
      speaker: p.speaker,
      visibleWords,
      rowStart: visibleWords[0].start,
      rowEnd: visibleWords[visibleWords.length - 1].end,
      paragraphStartSec: p.start,
      refKey: `${p.start}-${p.end}-${q}`,
    });
  });
  span.end({ blocks: blocks.length });
  return blocks;
}

const overlaps = (a: EditorBlock, b: EditorBlock) => (a.rowStart < b.rowEnd && b.rowStart < a.rowEnd) || (a.rowStart === b.rowStart && a.rowEnd === b.rowEnd);

/**
 * The blocks' keys across rebuilds. A block's own key names its times, which an edit of its words
 * moves (a new last word moves its end): a new key would build the row and its live editor again
 * while the user types there, and a key pressed before the new editor takes the focus would be
 * lost. A block that sits where a block of the previous list sat, over times they share, keeps that
 * block's key; any other block takes its own (made unique), so a split, a merge or a list that is
 * a different one builds rows afresh.
 */
export class BlockKeys {
  private previous: readonly EditorBlock[] = [];

  carry(next: EditorBlock[]): EditorBlock[] {
    const previous = this.previous;
    const used = new Set<string>();
    const out = next.map((block, i) => {
      const before = previous[i];
      let refKey = before && overlaps(before, block) && !used.has(before.refKey) ? before.refKey : block.refKey;
      while (used.has(refKey)) refKey = `${refKey}+`;
      used.add(refKey);
      return refKey === block.refKey ? block : { ...block, refKey };
    });
    this.previous = out;
    return out;
  }
}

/** The global index of the block's first visible word in the list; 0 when it is not there. */
export function blockFirstGlobalIndex(words: readonly EditorWord[], block: Pick<EditorBlock, "visibleWords">): number {
  return globalIndexOf(words, block.visibleWords[0]) ?? 0;
}
