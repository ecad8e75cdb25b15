// The time ruler's geometry: m:ss labels, the ticks every 88 px that keep clear of block labels,
// and a time's pixel in the list body from the row offsets.
import { formatMinSec } from "../document/formatters";
import { type ScrollAnchor, timeAtScrollOffset } from "../segments/positions";

export const RULER_TICK_SPACING_PX = 88;
const RULER_TICK_CLEARANCE_PX = 10;

export const rulerTime = (t: number) => formatMinSec(t);

export interface RulerTick {
  y: number;
  label: string;
}

/** Ticks at 88, 176, … below the body height within [from, to], none within 10 px of a label top. */
export function rulerTicks(input: { bodyHeight: number; anchors: readonly ScrollAnchor[]; labelTops: readonly number[]; from?: number; to?: number }): RulerTick[] {
  const { bodyHeight, anchors, labelTops } = input;
  if (anchors.length === 0) return [];
  const from = Math.max(RULER_TICK_SPACING_PX, Math.ceil((input.from ?? 0) / RULER_TICK_SPACING_PX) * RULER_TICK_SPACING_PX);
  const to = Math.min(bodyHeight, input.to ?? bodyHeight);
  const sorted = [...labelTops].sort((a, b) => a - b);
  const nearLabel = (y: number) => {
    let lo = 0;
    let hi = sorted.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (sorted[mid] < y - RULER_TICK_CLEARANCE_PX) lo = mid + 1;
      else hi = mid;
    }
    return lo < sorted.length && sorted[lo] <= y + RULER_TICK_CLEARANCE_PX;
  };
  const out: RulerTick[] = [];
  for (let y = from; y < to; y += RULER_TICK_SPACING_PX) {
    if (!nearLabel(y)) out.push({ y, label: rulerTime(timeAtScrollOffset(y, anchors, bodyHeight)) });
  }
  return out;
}

/**
 * A time's pixel in the body: the row's top plus the offset inside its element when the row is
 * mounted, else a position inside the row by time. Nothing for a time or row that cannot be placed.
 */
export function markerPixel(input: {
  t: number;
  blockIndex: number;
  block: { rowStart: number; rowEnd: number } | undefined;
  top: number | undefined;
  height: number | undefined;
  offsetInElement?: number;
}): number | undefined {
  const { t, block, top, height } = input;
  if (!Number.isFinite(t) || !block || input.blockIndex < 0 || top === undefined || !Number.isFinite(top)) return undefined;
  if (input.offsetInElement !== undefined && Number.isFinite(input.offsetInElement)) return top + input.offsetInElement;
  const h = height ?? 0;
  const span = block.rowEnd - block.rowStart;
  const fraction = span > 0 ? Math.min(1, Math.max(0, (t - block.rowStart) / span)) : 0.5;
  return top + h * fraction;
}
