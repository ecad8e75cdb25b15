// The waveform follows the visible transcript: the time range of the block rows inside the
// window's usable band, sent only when it moved by 0.3 s or more.
import { rowsAround, type VirtualRows } from "./virtualRows";

export const WAVEFORM_LINK_DEBOUNCE_MS = 120;
const WAVEFORM_LINK_THRESHOLD_SEC = 0.3;

export interface RowBox {
  top: number;
  bottom: number;
  rowStart: number;
  rowEnd: number;
}

/**
 * The boxes, in body offsets, of the rows reaching into the band (and the one just outside either
 * edge, which the range leaves out): the list's own per-row answers, so a scrolled frame reads a
 * window's worth of rows and no element's position.
 */
export function rowsInBand(
  rows: Pick<VirtualRows, "rowBox" | "rowIndexAt">,
  blocks: readonly { rowStart: number; rowEnd: number }[],
  band: { top: number; bottom: number },
): RowBox[] {
  return rowsAround(rows, band.top, band.bottom)
    .filter(({ index }) => blocks[index])
    .map(({ index, top, height }) => ({ top, bottom: top + height, rowStart: blocks[index].rowStart, rowEnd: blocks[index].rowEnd }));
}

/** The visible range: start = max(0, smallest row start), duration = max(0.01, largest end − smallest start). */
export function visibleTimeRange(rows: readonly RowBox[], band: { top: number; bottom: number }): { startSec: number; durationSec: number } | undefined {
  let lo = Infinity;
  let hi = -Infinity;
  for (const r of rows) {
    if (r.bottom <= band.top || r.top >= band.bottom) continue;
    if (Number.isFinite(r.rowStart)) lo = Math.min(lo, r.rowStart);
    if (Number.isFinite(r.rowEnd)) hi = Math.max(hi, r.rowEnd);
  }
  if (!Number.isFinite(lo) || !Number.isFinite(hi)) return undefined;
  return { startSec: Math.max(0, lo), durationSec: Math.max(0.01, hi - lo) };
}

/** A range is sent unless both its start and its duration are within 0.3 s of the last one sent. */
export function rangeMoved(last: { startSec: number; durationSec: number } | null, next: { startSec: number; durationSec: number }): boolean {
  if (!last) return true;
  return Math.abs(next.startSec - last.startSec) >= WAVEFORM_LINK_THRESHOLD_SEC || Math.abs(next.durationSec - last.durationSec) >= WAVEFORM_LINK_THRESHOLD_SEC;
}
