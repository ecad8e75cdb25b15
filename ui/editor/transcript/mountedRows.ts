// Which rows the virtual list mounts for the virtualizer's range.
import type { Range } from "@tanstack/react-virtual";

const MOUNT_STEP_ROWS = 4;

/**
 * The rows to mount for the virtualizer's range: the overscan on either side cut to a whole step
 * of rows (between overscan − 3 and overscan rows), so a scroll changes the mounted rows (and
 * re-renders, lays out and paints them) once every four rows instead of at each one; and the row
 * being edited wherever it is.
 */
export function mountedRows(range: Pick<Range, "startIndex" | "endIndex" | "overscan" | "count">, editingBlock: number | null): number[] {
  if (range.count === 0) return [];
  const first = Math.max(0, Math.ceil((range.startIndex - range.overscan) / MOUNT_STEP_ROWS) * MOUNT_STEP_ROWS);
  const last = Math.min(range.count - 1, Math.floor((range.endIndex + range.overscan + 1) / MOUNT_STEP_ROWS) * MOUNT_STEP_ROWS - 1);
  const out: number[] = [];
  if (editingBlock !== null && editingBlock >= 0 && editingBlock < first) out.push(editingBlock);
  for (let i = first; i <= last; i += 1) out.push(i);
  if (editingBlock !== null && editingBlock > last && editingBlock < range.count) out.push(editingBlock);
  return out;
}
