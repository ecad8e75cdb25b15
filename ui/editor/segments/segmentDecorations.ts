// Paint of a segment's text nodes: one node per word normally; while the user types, a node is
// painted from the words its characters cover.
import { tokenSpans } from "../document/textPositions";
import type { EditorWord } from "../document/words";
import {
  activeLocalIndex,
  decorationContext,
  DECORATION_STYLES,
  decorationKind,
  type DecorationFlags,
  effectiveSelection,
  mergeFlags,
  NO_FLAGS,
  timeSpacingMarginPx,
  wordDataAttributes,
  type ViewDecorationInputs,
  wordFlags,
} from "./decoration";


export interface SegmentDecorationInput extends ViewDecorationInputs {
  words: readonly EditorWord[];
  firstGlobalWordIndex?: number;
  /** Playhead seconds; negative turns live painting off. */
  currentTime: number;
  playheadHighlightGlobalIndex?: number | null;
  pinnedTokenIndexInBlock?: number | null;
  timeSpaced?: boolean;
  hasTextSelection?: boolean;
}

export interface NodePaint {
  style: string;
  marginPx: number;
  attributes: Record<string, string | undefined>;
}

export function timeSpacingMargins(words: readonly EditorWord[], on: boolean): number[] {
  return words.map((w, i) => (on && i > 0 ? timeSpacingMarginPx(words[i - 1], w) : 0));
}

/** Flags of every word, or none at all when the rendering does not paint live. */
function segmentWordFlags(input: SegmentDecorationInput): DecorationFlags[] {
  const { words } = input;
  const first = input.firstGlobalWordIndex ?? 0;
  if (input.currentTime < 0 && typeof input.pinnedTokenIndexInBlock !== "number") return words.map(() => NO_FLAGS);
  const active = input.currentTime < 0 ? undefined : activeLocalIndex(words, first, input.currentTime, input.playheadHighlightGlobalIndex);
  const pinned = typeof input.pinnedTokenIndexInBlock === "number" ? input.pinnedTokenIndexInBlock : undefined;
  const ctx = decorationContext(words, first, active, pinned, input);
  const selection = effectiveSelection(input.selection);
  return words.map((_, i) => wordFlags(ctx, i, selection));
}

export function segmentDecorations(input: SegmentDecorationInput, text: string, nodeTexts: readonly string[]): NodePaint[] {
  const { words } = input;
  const first = input.firstGlobalWordIndex ?? 0;
  const flags = segmentWordFlags(input);
  const margins = timeSpacingMargins(words, !!input.timeSpaced);
  const segment = { hasTextSelection: !!input.hasTextSelection, seekFlashOn: !!input.seekFlashOn };
  const paintOf = (f: DecorationFlags, covered: readonly number[]): NodePaint => {
    const single = covered.length === 1;
    const index = covered[0] ?? 0;
    const attributes = wordDataAttributes(f, index, first, single);
    attributes.title = single ? input.qaIssueSummariesByWordIndex?.get(first + index) : undefined;
    return { style: DECORATION_STYLES[decorationKind(f, segment)], marginPx: single ? (margins[index] ?? 0) : 0, attributes };
  };
  const oneToOne = nodeTexts.length === words.length && nodeTexts.every((t, i) => t.trim() === words[i].word);
  if (oneToOne) return words.map((_, i) => paintOf(flags[i], [i]));
  const tokens = tokenSpans(text);
  let at = 0;
  return nodeTexts.map((t) => {
    const from = at;
    const to = at + t.length;
    at = to;
    const covered: number[] = [];
    tokens.forEach((s, k) => {
      if (k < words.length && s.end > from && s.start < to) covered.push(k);
    });
    return paintOf(mergeFlags(covered.map((k) => flags[k])), covered);
  });
}
