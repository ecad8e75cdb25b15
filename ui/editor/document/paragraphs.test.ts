import { describe, expect, it } from "vitest";
import { BlockKeys, blockFirstGlobalIndex, buildEditorBlocks, buildSpeakerParagraphs, speakerDisplayLabel } from "./paragraphs";
import { run, w } from "./testWords";
import type { EditorWord } from "./words";

const Z = "\u200B";

describe("speaker paragraphs and blocks", () => {
  it("a sign on the last word of a run only closes it: one paragraph, one block", () => {
    const words = [w("a", 0, 1, { speaker: "Smith" }), w("b", 1, 2, { speaker: `Smith${Z}` })];
    const paragraphs = buildSpeakerParagraphs(words);
    expect(paragraphs.map((p) => [p.speaker, p.words.length])).toEqual([["Smith", 2]]);
    const blocks = buildEditorBlocks(paragraphs);
    expect(blocks.map((b) => [b.speaker, b.visibleWords.map((x) => x.word), b.refKey])).toEqual([["Smith", ["a", "b"], "0-2-0"]]);
  });

  it("a paragraph whose last word carries the break sign keeps its break", () => {
    const words = [w("a", 0, 1, { speaker: `Smith${Z}` }), w("b", 1, 2, { speaker: "Smith" })];
    expect(buildEditorBlocks(buildSpeakerParagraphs(words)).map((b) => b.refKey)).toEqual(["0-1-0", "1-2-1"]);
  });

  it("the channel filter hides words; a paragraph without visible words yields no block", () => {
    const words = [w("a", 0, 1, { speaker: "A", channel: 0 }), w("b", 1, 2, { speaker: "B", channel: 1 }), w("c", 2, 3, { speaker: "B" })];
    const blocks = buildEditorBlocks(buildSpeakerParagraphs(words), new Set([1]));
    expect(blocks.map((b) => [b.speaker, b.visibleWords.map((x) => x.word), b.rowStart, b.rowEnd])).toEqual([["B", ["b", "c"], 1, 3]]);
    expect(blockFirstGlobalIndex(words, blocks[0])).toBe(1);
    expect(blockFirstGlobalIndex([], blocks[0])).toBe(0);
  });

  const labels: { why: string; speaker?: string; channel?: number; want: string }[] = [
    { why: "a placeholder on a labelled channel shows the label", speaker: "SPEAKER_00", channel: 0, want: "Judge" },
    { why: "a name keeps its own text", speaker: ` Smith${Z} `, channel: 0, want: "Smith" },
    { why: "an empty label does not count", speaker: "CHANNEL_1", channel: 1, want: "CHANNEL_1" },
    { why: "no speaker at all", want: "SPEAKER" },
  ];
  it.each(labels)("$why", ({ speaker, channel, want }) => {
    const config = [{ index: 0, label: "Judge" }, { index: 1, label: " " }];
    expect(speakerDisplayLabel({ speaker, channel }, config)).toBe(want);
  });

  describe("block keys across rebuilds", () => {
    const blocksOf = (words: EditorWord[]) => buildEditorBlocks(buildSpeakerParagraphs(words));
    const base = [...run("A", 3, 0), ...run("B", 3, 3), ...run("A", 3, 6)];
    const cases: { why: string; next: EditorWord[]; kept: boolean[] }[] = [
      { why: "a new last word moves the block's end, not its key", next: [...base.slice(0, 3), w("x", 3, 3.5, { speaker: "A" }), ...base.slice(3)], kept: [true, true, true] },
      { why: "a replaced first word keeps the key", next: [w("y", 0.5, 1, { speaker: "A" }), ...base.slice(1)], kept: [true, true, true] },
      { why: "a block split in two: the second half is built afresh", next: [...base.slice(0, 2), w("c2", 2, 3, { speaker: "C" }), ...base.slice(3)], kept: [true, false, false, false] },
      { why: "the first block gone: the others sit elsewhere and are built afresh", next: base.slice(3), kept: [false, false] },
    ];
    it.each(cases)("$why", ({ next, kept }) => {
      const keys = new BlockKeys();
      const before = keys.carry(blocksOf(base)).map((b) => b.refKey);
      const after = keys.carry(blocksOf(next)).map((b) => b.refKey);
      expect(after.map((k, i) => k === before[i])).toEqual(kept);
      expect(new Set(after).size).toBe(after.length);
    });

    it("a key carried forward is never given to a second block", () => {
      const keys = new BlockKeys();
      keys.carry(blocksOf(base));
      // the second block now spans the first one's old times as well: its own key could repeat one in use
      const after = keys.carry(blocksOf([w("a0", 0, 1, { speaker: "A" }), ...run("B", 3, 0.5), ...base.slice(6)])).map((b) => b.refKey);
      expect(new Set(after).size).toBe(after.length);
    });
  });
});
