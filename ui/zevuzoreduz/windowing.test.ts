import { expect, it } from "vitest";
import { visibleRange } from "./windowing";

const base = { viewportHeight: 800, rowHeight: 80, count: 2000, overscan: 2 };
const cases = [
  { listTop: 200, range: { start: 0, end: 10 } }, // list below the top: rows 0..7 visible plus overscan
  { listTop: -8000, range: { start: 98, end: 112 } }, // scrolled 100 rows down
  { listTop: -200_000, range: { start: 2000, end: 2000 } }, // past the end: nothing
  { listTop: -159_500, range: { start: 1991, end: 2000 } }, // the last rows, clamped to the count
];
for (const c of cases) it(`top ${c.listTop}`, () => expect(visibleRange({ ...base, listTop: c.listTop })).toEqual(c.range));
it("an empty list renders nothing", () => expect(visibleRange({ ...base, count: 0, listTop: 0 })).toEqual({ start: 0, end: 0 }));
