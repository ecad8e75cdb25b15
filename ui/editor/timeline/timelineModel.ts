// The time-linear layout's arithmetic: runs of words and the silences of 4 s or more between
// them, the activity heard in a silence, slot times for words without times, text widths, a row's
// scale and word positions, rows broken at the available width, gap widths, ruler bands and the
// time under the pointer. Pure except for the one shared measuring canvas.
import type { EditorWord } from "../document/words";
import { isFiniteNumber } from "../document/words";

const LAYOUT_GAP_SEC = 4;
const PAUSE_MIN_SEC = 0.45;
const MIN_PX_PER_SEC = 26;
const MAX_PX_PER_SEC = 600;
const WORD_PADDING_PX = 4;
const MIN_WORD_INTERVAL_SEC = 0.05;
const SHORT_GAP_CAP_PX = 40;
const MAX_ROW_WIDTH_PX = 1800;
const MIN_ROW_WIDTH_PX = 48;
const GAP_MIN_PX = 64;
const GAP_MAX_PX = 420;
const FALLBACK_CHAR_PX = 7.5;
const FALLBACK_MIN_PX = 8;
export const DEFAULT_MEASURING_FONT = '16px ui-sans-serif, system-ui, -apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif';

export interface TimeSpan {
  start: number;
  end: number;
}

export type GapActivity = "speech_detected" | "silent" | "unknown";

interface RunItem {
  kind: "run";
  words: EditorWord[];
  firstGlobalIndex: number;
}

export interface GapItem {
  kind: "gap";
  start: number;
  end: number;
  durationSec: number;
  vadKind: GapActivity;
}

export type LayoutItem = RunItem | GapItem;

const hasTimes = (w: Pick<EditorWord, "start" | "end">) => isFiniteNumber(w.start) && isFiniteNumber(w.end) && w.end > w.start;
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

function overlapSec(span: TimeSpan, list: readonly TimeSpan[]): number {
  let total = 0;
  for (const s of list) total += Math.max(0, Math.min(span.end, s.end) - Math.max(span.start, s.start));
  return total;
}

export function classifyGapActivity(gap: TimeSpan, speechSegments: readonly TimeSpan[] = [], silencePeriods: readonly TimeSpan[] = []): GapActivity {
  const speech = overlapSec(gap, speechSegments);
  const silence = overlapSec(gap, silencePeriods);
  if (speech > 0 && silence > 0) return speech > silence ? "speech_detected" : "silent";
  if (speech > 0) return "speech_detected";
  if (silence > 0) return "silent";
  return "unknown";
}

export function classifyRunsAndGaps(
  words: readonly EditorWord[],
  options: { minGapSec?: number; speechSegments?: readonly TimeSpan[]; silencePeriods?: readonly TimeSpan[] } = {},
): LayoutItem[] {
  if (words.length === 0) return [];
  const minGap = options.minGapSec ?? LAYOUT_GAP_SEC;
  const timed = words
    .map((word, index) => ({ word, index }))
    .filter((x) => hasTimes(x.word))
    .sort((a, b) => a.word.start - b.word.start || a.word.end - b.word.end);
  if (timed.length === 0) return [{ kind: "run", words: words.slice(), firstGlobalIndex: 0 }];
  const items: LayoutItem[] = [];
  let run: RunItem = { kind: "run", words: [], firstGlobalIndex: timed[0].index };
  let previous: EditorWord | undefined;
  for (const { word, index } of timed) {
    if (previous) {
      const pause = word.start - previous.end;
      if (pause >= minGap) {
        if (run.words.length > 0) items.push(run);
        const gap = { start: previous.end, end: word.start };
        items.push({ kind: "gap", ...gap, durationSec: pause, vadKind: classifyGapActivity(gap, options.speechSegments, options.silencePeriods) });
        run = { kind: "run", words: [], firstGlobalIndex: index };
      }
    }
    run.words.push(word);
    previous = word;
  }
  if (run.words.length > 0) items.push(run);
  return items;
}

export function fillMissingWordTimes(words: readonly EditorWord[], rowStart: number, rowEnd: number): EditorWord[] {
  if (words.every(hasTimes)) return words.slice();
  let start = Number.isFinite(rowStart) ? rowStart : 0;
  let end = Number.isFinite(rowEnd) && rowEnd > start ? rowEnd : Number.NaN;
  if (!Number.isFinite(end)) {
    const starts = words.map((w) => w.start).filter(isFiniteNumber);
    const ends = words.map((w) => w.end).filter(isFiniteNumber);
    if (starts.length > 0) start = Math.min(start, ...starts);
    if (ends.length > 0) end = Math.max(...ends);
    if (!(Number.isFinite(end) && end > start)) end = start + Math.max(0.35 * words.length, 1);
  }
  const slot = (end - start) / words.length;
  return words.map((w, i) => {
    if (hasTimes(w)) return w;
    const slotStart = start + i * slot;
    const s = isFiniteNumber(w.start) ? w.start : slotStart;
    const e = isFiniteNumber(w.end) && w.end > s ? w.end : Math.max(slotStart + slot, s + 0.05);
    return { ...w, start: s, end: e };
  });
}

const fallbackTextWidth = (text: string) => Math.max(FALLBACK_MIN_PX, text.length * FALLBACK_CHAR_PX);

let sharedContext: CanvasRenderingContext2D | null | undefined;
function measuringContext(): CanvasRenderingContext2D | null {
  if (sharedContext === undefined) sharedContext = globalThis.document?.createElement("canvas").getContext("2d") ?? null;
  return sharedContext;
}

/** Text widths keyed by the word's global index (as text), measured on one shared canvas. */
export function measureWordWidths(words: readonly EditorWord[], firstGlobalIndex: number, font = DEFAULT_MEASURING_FONT): Map<string, number> {
  const ctx = measuringContext();
  if (ctx) ctx.font = font;
  const out = new Map<string, number>();
  words.forEach((w, i) => {
    const width = w.word && ctx ? Math.ceil(ctx.measureText(w.word).width) : fallbackTextWidth(w.word);
    out.set(String(firstGlobalIndex + i), width);
  });
  return out;
}

/** A word of a row with its global index, for the width lookups. */
export interface RowWord {
  word: EditorWord;
  globalIndex: number;
}

const widthOf = (w: RowWord, widths: ReadonlyMap<string, number>) => Math.max(1, widths.get(String(w.globalIndex)) ?? fallbackTextWidth(w.word.word));

/** The smallest scale (26..600 px/s) at which no word's text reaches the next word's start. */
export function fitPxPerSec(words: readonly RowWord[], widths: ReadonlyMap<string, number>): number {
  let scale = MIN_PX_PER_SEC;
  words.forEach((w, i) => {
    const next = words[i + 1];
    if (!next || !hasTimes(w.word) || !isFiniteNumber(next.word.start)) return;
    const interval = Math.max(next.word.start - w.word.start, MIN_WORD_INTERVAL_SEC);
    scale = Math.max(scale, (widthOf(w, widths) + WORD_PADDING_PX) / interval);
  });
  return clamp(scale, MIN_PX_PER_SEC, MAX_PX_PER_SEC);
}

export interface WordPlacement {
  kind: "word";
  word: EditorWord;
  globalWordIndex: number;
  tokenIndexInRun: number;
  leftPx: number;
  textWidthPx: number;
}

interface GapPlacement {
  kind: "gap";
  gap: GapItem;
  gapIndex: number;
  leftPx: 0;
  widthPx: number;
}

export interface TimelineRow {
  rowIndex: number;
  startSec: number;
  endSec: number;
  widthPx: number;
  pxPerSec: number;
  placements: (WordPlacement | GapPlacement)[];
}

/** A row's words on its fitted scale: pushed apart to keep 4 px, held within 40 px after a short silence. */
export function placeRunWords(
  row: { startSec: number; endSec: number; words: readonly (RowWord & { tokenIndexInRun: number })[] },
  widths: ReadonlyMap<string, number>,
  minGapSec = LAYOUT_GAP_SEC,
): { pxPerSec: number; widthPx: number; placements: WordPlacement[] } {
  const k = fitPxPerSec(row.words, widths);
  const placements: WordPlacement[] = [];
  let right = 0;
  row.words.forEach((w, i) => {
    const textWidthPx = widthOf(w, widths);
    let left = (w.word.start - row.startSec) * k;
    const previous = placements[i - 1];
    if (previous) {
      const pushed = previous.leftPx + previous.textWidthPx + WORD_PADDING_PX;
      left = Math.max(left, pushed);
      if (w.word.start - previous.word.end < minGapSec) left = Math.max(pushed, Math.min(left, previous.leftPx + previous.textWidthPx + SHORT_GAP_CAP_PX));
    }
    placements.push({ kind: "word", word: w.word, globalWordIndex: w.globalIndex, tokenIndexInRun: w.tokenIndexInRun, leftPx: left, textWidthPx });
    right = Math.max(right, left + textWidthPx);
  });
  return { pxPerSec: k, widthPx: Math.max(1, (row.endSec - row.startSec) * k, right + WORD_PADDING_PX), placements };
}

export function gapWidthPx(durationSec: number): number {
  return Math.round(clamp(durationSec * MIN_PX_PER_SEC, GAP_MIN_PX, GAP_MAX_PX));
}

export function buildTimelineRows(
  items: readonly LayoutItem[],
  availableWidth: number,
  options: { widths: ReadonlyMap<string, number>; minGapSec?: number },
): TimelineRow[] {
  const available = Math.min(MAX_ROW_WIDTH_PX, availableWidth);
  if (items.length === 0 || !(available >= MIN_ROW_WIDTH_PX)) return [];
  const minGap = options.minGapSec ?? LAYOUT_GAP_SEC;
  const rows: TimelineRow[] = [];
  const gapIndices = new Map<string, number>();
  let current: { startSec: number; endSec: number; words: (RowWord & { tokenIndexInRun: number })[] } | null = null;
  const close = () => {
    if (!current) return;
    const placed = placeRunWords(current, options.widths, minGap);
    rows.push({ rowIndex: rows.length, startSec: current.startSec, endSec: current.endSec, widthPx: placed.widthPx, pxPerSec: placed.pxPerSec, placements: placed.placements });
    current = null;
  };
  for (const item of items) {
    if (item.kind === "gap") {
      if (item.durationSec < minGap) continue;
      close();
      const key = `${item.start}:${item.end}`;
      if (!gapIndices.has(key)) gapIndices.set(key, gapIndices.size);
      const widthPx = gapWidthPx(item.durationSec);
      rows.push({
        rowIndex: rows.length,
        startSec: item.start,
        endSec: item.end,
        widthPx,
        pxPerSec: MIN_PX_PER_SEC,
        placements: [{ kind: "gap", gap: item, gapIndex: gapIndices.get(key)!, leftPx: 0, widthPx }],
      });
      continue;
    }
    item.words.forEach((word, tokenIndexInRun) => {
      if (!hasTimes(word)) return;
      const entry = { word, globalIndex: item.firstGlobalIndex + tokenIndexInRun, tokenIndexInRun };
      if (!current) {
        current = { startSec: word.start, endSec: word.end, words: [entry] };
        return;
      }
      const trial = { startSec: current.startSec, endSec: Math.max(current.endSec, word.end), words: [...current.words, entry] };
      if (placeRunWords(trial, options.widths, minGap).widthPx > available) {
        close();
        current = { startSec: word.start, endSec: word.end, words: [entry] };
      } else current = trial;
    });
  }
  close();
  return rows;
}

export interface RulerBands {
  pauses: { startSec: number; endSec: number; xStartPx: number; xEndPx: number }[];
  ticks: { timeSec: number; xPx: number }[];
}

function timeToX(t: number, start: number, end: number, width: number): number {
  if (!(end > start) || !(width > 0)) return 0;
  return clamp(((t - start) / (end - start)) * width, 0, width);
}

export function buildRulerBands(start: number, end: number, width: number, words: readonly EditorWord[]): RulerBands {
  const pauses: RulerBands["pauses"] = [];
  const ticks: RulerBands["ticks"] = [];
  words.forEach((w, i) => {
    const next = words[i + 1];
    if (next && hasTimes(w) && hasTimes(next)) {
      const pause = next.start - w.end;
      if (pause >= PAUSE_MIN_SEC && pause < LAYOUT_GAP_SEC)
        pauses.push({ startSec: w.end, endSec: next.start, xStartPx: timeToX(w.end, start, end, width), xEndPx: timeToX(next.start, start, end, width) });
    }
    if (isFiniteNumber(w.start) && w.start >= start - 1e-6 && w.start <= end + 1e-6) ticks.push({ timeSec: w.start, xPx: timeToX(w.start, start, end, width) });
  });
  return { pauses, ticks };
}

export function timeAtPointer(clientX: number, element: Pick<Element, "getBoundingClientRect">, start: number, end: number): number {
  const box = element.getBoundingClientRect();
  const fraction = box.width > 0 ? clamp((clientX - box.left) / box.width, 0, 1) : 0;
  return start + fraction * (end - start);
}

/** A gap's duration: "9.5s" under a minute, else "2m 5s" (no seconds part when they round to 0). */
export function gapDurationLabel(sec: number): string {
  if (sec < 60) return `${sec.toFixed(1)}s`;
  const total = Math.round(sec);
  const minutes = Math.floor(total / 60);
  const seconds = total % 60;
  return seconds === 0 ? `${minutes}m` : `${minutes}m ${seconds}s`;
}

/** A row footer time: "12.5s" under a minute, else "2:05.0"; "—" when unknown. */
export function footerTime(sec: number): string {
  if (!Number.isFinite(sec)) return "—";
  if (sec < 60) return `${sec.toFixed(1)}s`;
  const minutes = Math.floor(sec / 60);
  return `${minutes}:${(sec - minutes * 60).toFixed(1).padStart(4, "0")}`;
}
