// Which rows carry a live editor: the pinned rows always, rows near the viewport (1500 px) once the
// list has stopped scrolling, and rows hydrated before while they stay within 3000 px or while the
// list scrolls. A live editor costs a frame or more to set up, and the virtual list mounts rows
// afresh as it scrolls, so hydrating them on the way would drop frames for rows scrolled past.
export const NEAR_MARGIN_PX = 1500;
export const KEEP_MARGIN_PX = 3000;
export const SCROLL_SETTLE_MS = 200;

export function pinnedRows(input: {
  rowCount: number;
  playheadBlockIndex: number | null | undefined;
  activeBlockIndex: number | null | undefined;
  editingBlockIndex: number | null | undefined;
  requested: ReadonlySet<number>;
}): Set<number> {
  const out = new Set<number>();
  const add = (i: number | null | undefined) => {
    if (typeof i === "number" && i >= 0 && i < input.rowCount) out.add(i);
  };
  const p = input.playheadBlockIndex;
  if (typeof p === "number" && p >= 0) [p - 1, p, p + 1].forEach(add);
  add(input.activeBlockIndex);
  add(input.editingBlockIndex);
  input.requested.forEach(add);
  return out;
}

export function nextHydratedRows(input: {
  rowCount: number;
  pinned: ReadonlySet<number>;
  near: ReadonlySet<number>;
  keep: ReadonlySet<number>;
  previous: ReadonlySet<number>;
  scrolling: boolean;
}): Set<number> {
  const out = new Set<number>();
  const consider = (i: number) => {
    if (i < 0 || i >= input.rowCount) return;
    const kept = input.previous.has(i) && (input.keep.has(i) || input.scrolling);
    if (input.pinned.has(i) || kept || (input.near.has(i) && !input.scrolling)) out.add(i);
  };
  input.pinned.forEach(consider);
  input.near.forEach(consider);
  input.previous.forEach(consider);
  return out;
}

export function sameSet(a: ReadonlySet<number>, b: ReadonlySet<number>): boolean {
  if (a.size !== b.size) return false;
  for (const v of a) if (!b.has(v)) return false;
  return true;
}
