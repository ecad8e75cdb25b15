// Time to position and back for the row list: the block at a time, the vertical offset of a
// time inside a block (the ruler gutter and scroll follow), and the time at a scroll offset.
import type { EditorBlock } from "../document/paragraphs";
import { isFiniteNumber } from "../document/words";

type BlockSpan = Pick<EditorBlock, "rowStart" | "rowEnd">;

export function blockIndexAtTime(blocks: readonly BlockSpan[], t: number): number {
  if (blocks.length === 0 || !Number.isFinite(t)) return 0;
  const inside = blocks.findIndex((b) => b.rowStart - 0.001 <= t && t <= b.rowEnd + 0.001);
  if (inside >= 0) return inside;
  let last = 0;
  blocks.forEach((b, i) => {
    if (b.rowStart <= t + 0.001) last = i;
  });
  return last;
}

/** What `timeOffsetInBlock` reads of a block element, in pixels from the block's top. */
export interface BlockMeasure {
  height: number;
  /** Centre of the pinned word element, when there is one. */
  pinnedCenter?: number;
  /** Centre of the active word element, when there is one. */
  activeCenter?: number;
  /** The text area (editor or timeline body); the whole block when absent. */
  text?: { top: number; height: number };
  /** Timeline gaps with their boxes. */
  gaps?: readonly { start: number; end: number; top: number; height: number }[];
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const MIN_TEXT_HEIGHT = 12;

export function timeOffsetInMeasuredBlock(m: BlockMeasure, words: readonly { start: number; end: number }[], t: number, rowStart: number, rowEnd: number): number {
  const centre = m.pinnedCenter ?? m.activeCenter;
  if (centre !== undefined) return clamp(centre, 0, m.height);
  const top = m.text ? m.text.top : 0;
  const height = m.text ? Math.max(MIN_TEXT_HEIGHT, m.text.height) : m.height;
  const gap = m.gaps?.find((g) => g.start <= t && t <= g.end && g.end > g.start);
  if (gap) return gap.top + gap.height * ((t - gap.start) / (gap.end - gap.start));
  const n = words.length;
  if (n > 0 && Number.isFinite(t)) {
    for (let v = 0; v < n; v += 1) {
      const w = words[v];
      if (isFiniteNumber(w.start) && isFiniteNumber(w.end) && w.start <= t && t < w.end && w.end > w.start) {
        return top + (height * (v + (t - w.start) / (w.end - w.start))) / n;
      }
    }
    if (isFiniteNumber(words[0].start) && t < words[0].start) return top;
    for (let v = 0; v < n - 1; v += 1) {
      const a = words[v];
      const b = words[v + 1];
      if (isFiniteNumber(a.end) && isFiniteNumber(b.start) && a.end <= t && t < b.start) {
        const from = (v + 1) / n;
        const to = (v + 1) / n;
        return top + height * (from + (to - from) * ((t - a.end) / (b.start - a.end)));
      }
    }
  }
  if (rowEnd > rowStart) return top + height * clamp((t - rowStart) / (rowEnd - rowStart), 0, 1);
  return m.height / 2;
}

/** Reads a block element's measures relative to its top. */
function measureBlockElement(element: Element): BlockMeasure {
  const box = element.getBoundingClientRect();
  const centreOf = (el: Element | null) => {
    if (!el) return undefined;
    const r = el.getBoundingClientRect();
    return r.top - box.top + r.height / 2;
  };
  const text = element.querySelector(".lex-segment-ce, .proofreader-timeline-body");
  const textBox = text?.getBoundingClientRect();
  const gaps = [...element.querySelectorAll("[data-proofreader-timeline-gap]")].map((g) => {
    const r = g.getBoundingClientRect();
    return { start: Number(g.getAttribute("data-proofreader-time-start")), end: Number(g.getAttribute("data-proofreader-time-end")), top: r.top - box.top, height: r.height };
  });
  return {
    height: box.height,
    pinnedCenter: centreOf(element.querySelector('[data-proofreader-pinned-word="1"]')),
    activeCenter: centreOf(element.querySelector('[data-proofreader-active-word="1"]')),
    text: textBox ? { top: textBox.top - box.top, height: textBox.height } : undefined,
    gaps: gaps.filter((g) => Number.isFinite(g.start) && Number.isFinite(g.end)),
  };
}

/** @public */
export function timeOffsetInBlock(element: Element, words: readonly { start: number; end: number }[], t: number, rowStart: number, rowEnd: number): number {
  return timeOffsetInMeasuredBlock(measureBlockElement(element), words, t, rowStart, rowEnd);
}

export interface ScrollAnchor {
  y: number;
  time: number;
}

/** The times at the top and bottom of each row, by offset; `rows` are boxes of blocks, top-down. */
export function scrollTimeAnchors(blocks: readonly BlockSpan[], rows: readonly { index: number; top: number; height: number }[]): ScrollAnchor[] {
  const out: ScrollAnchor[] = [];
  for (const { index, top, height } of rows) {
    const b = blocks[index];
    if (!b || !Number.isFinite(top) || !Number.isFinite(height)) continue;
    out.push({ y: top, time: b.rowStart }, { y: top + height, time: b.rowEnd });
  }
  return out.sort((a, b) => a.y - b.y);
}

export function timeAtScrollOffset(y: number, anchors: readonly ScrollAnchor[], maxY: number): number {
  if (anchors.length === 0) return 0;
  const at = clamp(y, 0, Math.max(0, maxY));
  if (at <= anchors[0].y) return anchors[0].time;
  const last = anchors[anchors.length - 1];
  if (at >= last.y) return last.time;
  for (let i = 0; i < anchors.length - 1; i += 1) {
    const a = anchors[i];
    const b = anchors[i + 1];
    if (at >= a.y && at <= b.y) {
      if (b.y === a.y) return a.time;
      return a.time + ((b.time - a.time) * (at - a.y)) / (b.y - a.y);
    }
  }
  return last.time;
}
