import { describe, expect, it } from "vitest";
import { blockFirstGlobalIndex, buildEditorBlocks, buildSpeakerParagraphs, speakerDisplayLabel } from "./paragraphs";
import { w } from "./testWords";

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
});
