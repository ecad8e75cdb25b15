// The one paint rule for a word wherever words are drawn (segment editors, static rows, timeline
// words): which decoration wins, its inline style, its data attributes, and the time spacing
// margin. Pure: the inputs are the flags of one word.
import type { TimeRange } from "../audio/audioSync";
import { activeWordIndexAt, localIndexOfGlobal } from "../document/textPositions";
import { type EditorWord, isFiniteNumber } from "../document/words";

export interface DecorationFlags {
  active: boolean;
  pinned: boolean;
  jumpOrigin: boolean;
  heard: boolean;
  selected: boolean;
  qaIssue: boolean;
}

export type DecorationKind = "textSelection" | "pinned" | "activeFlash" | "active" | "jumpOrigin" | "heard" | "selected" | "qaIssue" | "default";

/** First matching row wins; the table's "not active, not pinned" qualifiers follow from the order. */
export function decorationKind(flags: DecorationFlags, segment: { hasTextSelection: boolean; seekFlashOn: boolean }): DecorationKind {
  if (segment.hasTextSelection) return "textSelection";
  if (flags.pinned) return "pinned";
  if (flags.active) return segment.seekFlashOn ? "activeFlash" : "active";
  if (flags.jumpOrigin) return "jumpOrigin";
  if (flags.heard) return "heard";
  if (flags.selected) return "selected";
  if (flags.qaIssue) return "qaIssue";
  return "default";
}

const DEFAULT_TEXT = "color: rgb(229,231,235)";

export const DECORATION_STYLES: Record<DecorationKind, string> = {
  textSelection: DEFAULT_TEXT,
  pinned:
    "color: rgb(186,230,253); text-decoration-line: underline; text-decoration-thickness: 2px; text-decoration-color: rgba(56,189,248,0.95); text-shadow: 0 0 6px rgba(56,189,248,0.45)",
  activeFlash: "background-color: rgba(252,211,77,0.4); color: rgb(254,252,232); box-shadow: 0 0 10px rgba(56,189,248,0.42)",
  active: "color: rgb(255,251,235)",
  jumpOrigin:
    "background-color: rgba(167,139,250,0.18); color: rgb(221,214,254); text-decoration-line: underline; text-decoration-thickness: 1px; text-decoration-color: rgba(167,139,250,0.75)",
  heard: "color: rgb(52,211,153)",
  selected: "background-color: rgba(14,165,233,0.2); color: rgb(224,242,254)",
  qaIssue: "color: rgb(252,165,165); text-decoration-line: underline; text-decoration-thickness: 2px; text-decoration-color: rgba(244,63,94,0.75)",
  default: DEFAULT_TEXT,
};

/** A style text as a React style object: names from hyphenated to camel case, custom properties kept. */
export function styleTextToObject(text: string): Record<string, string> {
  const out: Record<string, string> = {};
  for (const part of text.split(";")) {
    const colon = part.indexOf(":");
    if (colon < 0) continue;
    const name = part.slice(0, colon).trim();
    const value = part.slice(colon + 1).trim();
    if (!name) continue;
    out[name.startsWith("--") ? name : name.replace(/-([a-z])/g, (_, c: string) => c.toUpperCase())] = value;
  }
  return out;
}

/** Everything a rendering knows about one segment that decides its words' flags. */
export interface DecorationContext {
  words: readonly EditorWord[];
  firstGlobalWordIndex: number;
  /** Local index of the active word, or undefined. */
  activeIndex: number | undefined;
  /** Local index of the pinned word, or undefined. */
  pinnedIndex: number | undefined;
  jumpOriginTime: number | null | undefined;
  listenTrailEnabled: boolean;
  listenProofExclusions: readonly TimeRange[] | undefined;
  selection: TimeRange | null | undefined;
  qaIssueWordIndices: ReadonlySet<number> | undefined;
}

/** The decoration inputs every word rendering of a view shares. */
export interface ViewDecorationInputs {
  jumpOriginTime?: number | null;
  listenTrailEnabled?: boolean;
  listenProofExclusions?: readonly TimeRange[];
  seekFlashOn?: boolean;
  selection?: TimeRange | null;
  qaIssueWordIndices?: ReadonlySet<number>;
  qaIssueSummariesByWordIndex?: ReadonlyMap<number, string>;
}

export function viewDecorationInputs(from: ViewDecorationInputs): ViewDecorationInputs {
  const { jumpOriginTime, listenTrailEnabled, listenProofExclusions, seekFlashOn, selection, qaIssueWordIndices, qaIssueSummariesByWordIndex } = from;
  return { jumpOriginTime, listenTrailEnabled, listenProofExclusions, seekFlashOn, selection, qaIssueWordIndices, qaIssueSummariesByWordIndex };
}

/** The context of one run of words from the view's inputs. */
export function decorationContext(
  words: readonly EditorWord[],
  firstGlobalWordIndex: number,
  activeIndex: number | undefined,
  pinnedIndex: number | undefined,
  inputs: ViewDecorationInputs,
): DecorationContext {
  return {
    words,
    firstGlobalWordIndex,
    activeIndex,
    pinnedIndex,
    jumpOriginTime: inputs.jumpOriginTime,
    listenTrailEnabled: !!inputs.listenTrailEnabled,
    listenProofExclusions: inputs.listenProofExclusions,
    selection: inputs.selection,
    qaIssueWordIndices: inputs.qaIssueWordIndices,
  };
}

/**
 * The active word: the one of the highlight index when one is given (none when it lies outside),
 * else the word under the playhead with the highlight's lead.
 */
export function activeLocalIndex(
  words: readonly EditorWord[],
  firstGlobalWordIndex: number,
  currentTime: number,
  playheadHighlightGlobalIndex: number | null | undefined,
): number | undefined {
  if (typeof playheadHighlightGlobalIndex === "number") return localIndexOfGlobal(firstGlobalWordIndex, words.length, playheadHighlightGlobalIndex);
  return currentTime >= 0 ? activeWordIndexAt(words, currentTime) : undefined;
}

const overlaps = (w: Pick<EditorWord, "start" | "end">, r: TimeRange) => w.end > r.start && w.start < r.end;

/** The time selection clamped to 0, or nothing when it is empty then. */
export function effectiveSelection(selection: TimeRange | null | undefined): TimeRange | undefined {
  if (!selection || !Number.isFinite(selection.start) || !Number.isFinite(selection.end)) return undefined;
  const start = Math.max(0, Math.min(selection.start, selection.end));
  const end = Math.max(0, Math.max(selection.start, selection.end));
  return end > start ? { start, end } : undefined;
}

export function wordFlags(ctx: DecorationContext, index: number, selection = effectiveSelection(ctx.selection)): DecorationFlags {
  const w = ctx.words[index];
  const jump = ctx.jumpOriginTime;
  return {
    active: ctx.activeIndex === index,
    pinned: ctx.pinnedIndex === index,
    jumpOrigin: typeof jump === "number" && Number.isFinite(jump) && jump >= w.start && jump < w.end,
    heard: ctx.listenTrailEnabled && w.confirmed === true && !(ctx.listenProofExclusions ?? []).some((r) => overlaps(w, r)),
    selected: !!selection && overlaps(w, selection),
    qaIssue: !!ctx.qaIssueWordIndices?.has(ctx.firstGlobalWordIndex + index),
  };
}

/** The flags of an element covering several words while the user types: any word's flag counts. */
export function mergeFlags(list: readonly DecorationFlags[]): DecorationFlags {
  const any = (key: keyof DecorationFlags) => list.some((f) => f[key]);
  return { active: any("active"), pinned: any("pinned"), jumpOrigin: any("jumpOrigin"), heard: any("heard"), selected: any("selected"), qaIssue: any("qaIssue") };
}

export const NO_FLAGS: DecorationFlags = { active: false, pinned: false, jumpOrigin: false, heard: false, selected: false, qaIssue: false };

const TIME_SPACING_MIN_GAP_SEC = 0.45;
const TIME_SPACING_MAX_GAP_SEC = 4;
const TIME_SPACING_CAP_PX = 56;

/** Left margin of word t from the silence before it; 0 when none applies (4 s and more is the timeline's). */
export function timeSpacingMarginPx(previous: Pick<EditorWord, "end"> | undefined, word: Pick<EditorWord, "start">): number {
  if (!previous || !isFiniteNumber(previous.end) || !isFiniteNumber(word.start)) return 0;
  const g = word.start - previous.end;
  if (g <= 0 || g >= TIME_SPACING_MAX_GAP_SEC || g < TIME_SPACING_MIN_GAP_SEC) return 0;
  return Math.round(Math.min(TIME_SPACING_CAP_PX, (g - TIME_SPACING_MIN_GAP_SEC) * 14 * 0.55) * 10) / 10;
}

/** The data attributes of one word element; `single` false for an element covering several words. */
export function wordDataAttributes(
  flags: DecorationFlags,
  localIndex: number,
  firstGlobalWordIndex: number,
  single = true,
): Record<string, string | undefined> {
  return {
    "data-proofreader-word-idx": single ? String(localIndex) : undefined,
    "data-proofreader-global-word-idx": single ? String(firstGlobalWordIndex + localIndex) : undefined,
    "data-proofreader-time-selected": flags.selected ? "1" : undefined,
    "data-proofreader-pinned-word": flags.pinned ? "1" : undefined,
    "data-proofreader-active-word": flags.active || flags.pinned ? "1" : undefined,
  };
}
