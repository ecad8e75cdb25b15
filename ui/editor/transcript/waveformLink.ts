// The waveform follows the visible transcript: the time range of the block rows inside the
// window's usable band, sent only when it moved by 0.3 s or more.
import type { VirtualRows } from "./virtualRows";

export const WAVEFORM_LINK_DEBOUNCE_MS = 120;
const WAVEFORM_LINK_THRESHOLD_SEC = 0.3;

export interface RowBox {
  top: number;
  bottom: number;
  rowStart: number;
  rowEnd: number;
}

/**
 * The boxes, in body offsets, of the rows from the one at the band's top to the first below its
 * bottom: the list's own per-row answers, so a scrolled frame reads a window's worth of rows and
 * no element's position.
 */
export function rowsInBand(
  rows: Pick<VirtualRows, "rowBox" | "rowIndexAt">,
  blocks: readonly { rowStart: number; rowEnd: number }[],
  band: { top: number; bottom: number },
): RowBox[] {
  const out: RowBox[] = [];
  const first = rows.rowIndexAt(band.top);
  if (first < 0) return out;
  for (let index = first; index < blocks.length; index += 1) {
    const box = rows.rowBox(index);
    if (!box || box.top >= band.bottom) break;
    out.push({ top: box.top, bottom: box.top + box.height, rowStart: blocks[index].rowStart, rowEnd: blocks[index].rowEnd });
  }
  return out;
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
