import { describe, expect, it } from "vitest";
import type { AudioChunkRow } from "../../client";
import { chunkLocalTime, mixChunkIndexAt } from "./transportRules";

const chunk = (chunkIndex: number, start: number, end: number): AudioChunkRow => ({
  channelIndex: -1,
  chunkIndex,
  filePath: `/rec/part${chunkIndex}.trm`,
  globalStartSec: start,
  globalEndSec: end,
  durationSec: end - start,
});
const chunks = [chunk(0, 5, 60), chunk(1, 60, 120)];

describe("mix chunk at the playhead", () => {
  it.each([
    [0, 0], // before the first chunk: the first
    [5, 0],
    [59.999, 0],
    [60, 1], // a chunk's end belongs to the next one
    [120, 1], // at or after the last one's end: the last
    [500, 1],
  ])("at %s s chunk %s plays", (t, want) => expect(mixChunkIndexAt(chunks, t)).toBe(want));

  it("without chunks there is none", () => expect(mixChunkIndexAt([], 3)).toBe(-1));

  it.each([
    [70, 10],
    [30, 0], // before its start: its start
    [500, 59.999], // past its end: just before the end, so the element does not end at once
    [Number.NaN, 0],
  ])("global %s s is %s s into the second chunk", (t, want) => expect(chunkLocalTime(chunks[1], t)).toBeCloseTo(want, 6));
});
