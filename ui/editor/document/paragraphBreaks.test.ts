import { describe, expect, it } from "vitest";
import { mergeBlockWithNext, splitBlockAt, withCurrentPlacement } from "./paragraphBreaks";
import { buildEditorBlocks, buildSpeakerParagraphs } from "./paragraphs";
import { cleanSpeaker, relabelWordsFromChannelLabels } from "./speakerLabels";
import { w } from "./testWords";
import type { EditorWord } from "./words";

const Z = "\u200B";

// One word a second: "A" a word of A, "A+" one whose speaker ends in the sign, "+A" one whose
// speaker begins with it (how the channel relabel used to keep it).
const list = (spec: string, extra: Partial<EditorWord> = {}): EditorWord[] =>
  spec.split(" ").map((token, i) => {
    const speaker = token.replace(/^\+/, Z).replace(/\+$/, Z);
    return w(`w${i}`, i, i + 1, { speaker, ...extra });
  });

const config = [{ index: 0, label: "Judge" }];
const blocksOf = (words: readonly EditorWord[], channelConfig = config) => buildEditorBlocks(buildSpeakerParagraphs(words, channelConfig));
/** The blocks as their words' indices: "0 1|2 3". */
const shape = (words: readonly EditorWord[], channelConfig = config) =>
  blocksOf(words, channelConfig)
    .map((b) => b.visibleWords.map((x) => x.word.slice(1)).join(" "))
    .join("|");
const cleanSpeakers = (words: readonly EditorWord[]) => words.map((x) => cleanSpeaker(x.speaker));

describe("reading the paragraph-break sign", () => {
  const cases: { why: string; spec: string; blocks: string }[] = [
    { why: "the sign on the last word before a break", spec: "A A+ A A", blocks: "0 1|2 3" },
    { why: "a sign on every word of the later paragraph (stored by earlier versions)", spec: "A A A+ A+", blocks: "0 1|2 3" },
    { why: "the same, each sign at the start of the speaker text", spec: "A A +A +A", blocks: "0 1|2 3" },
    { why: "the earlier placement followed by another speaker", spec: "A A+ A+ A+ B", blocks: "0|1 2 3|4" },
    { why: "a sign closing a run before another speaker breaks nothing more", spec: "A A A+ B B", blocks: "0 1 2|3 4" },
    { why: "two one-word paragraphs in the current placement", spec: "A A+ A+ A", blocks: "0 1|2|3" },
    { why: "both placements in one run", spec: "A A+ A A A+ A+", blocks: "0 1|2 3|4 5" },
    { why: "every word signed: every word its own paragraph", spec: "A+ A+ A+", blocks: "0|1|2" },
    { why: "no sign: one block per speaker", spec: "A A B B A", blocks: "0 1|2 3|4" },
  ];
  it.each(cases)("$why", ({ spec, blocks }) => {
    const words = list(spec);
    expect(shape(words)).toBe(blocks);
    // rewritten in the current placement, a list reads the same, and rewriting again changes nothing
    const current = withCurrentPlacement(words);
    expect(shape(current)).toBe(blocks);
    expect(withCurrentPlacement(current)).toBe(current);
    expect(cleanSpeakers(current)).toEqual(cleanSpeakers(words));
  });

  it("a placeholder shown under a channel's label joins the named speaker, unless a sign closes it", () => {
    const named = (closing: string) => [...list(`SPEAKER_00 ${closing}`, { channel: 0 }), w("n", 2, 3, { speaker: "Judge", channel: 0 })];
    expect(blocksOf(named("SPEAKER_00"))).toHaveLength(1);
    expect(blocksOf(named("SPEAKER_00+"))).toHaveLength(2);
  });
});

describe("split and merge of blocks", () => {
  const splits: { why: string; spec: string; block: number; t: number; blocks: string | undefined }[] = [
    { why: "six words, two speakers: the first block in two", spec: "A A A B B B", block: 0, t: 1.5, blocks: "0 1|2|3 4 5" },
    { why: "the second speaker's block in two", spec: "A A A B B B", block: 1, t: 4, blocks: "0 1 2|3|4 5" },
    { why: "inside a paragraph stored the earlier way", spec: "A A A+ A+ A+", block: 1, t: 4, blocks: "0 1|2 3|4" },
    { why: "before the last word of a run closed by a sign", spec: "A A A+ B", block: 0, t: 2, blocks: "0 1|2|3" },
    { why: "within 0.1 s of the block's start", spec: "A A A", block: 0, t: 0.05, blocks: undefined },
    { why: "within 0.1 s of the block's end", spec: "A A A", block: 0, t: 2.95, blocks: undefined },
    { why: "outside the block", spec: "A A B B", block: 0, t: 3, blocks: undefined },
  ];
  it.each(splits)("split: $why", ({ spec, block, t, blocks }) => {
    const words = list(spec);
    const out = splitBlockAt(words, blocksOf(words)[block], t);
    expect(out && shape(out)).toEqual(blocks);
    if (out) {
      expect(blocksOf(out)).toHaveLength(blocksOf(words).length + 1);
      expect(cleanSpeakers(out)).toEqual(cleanSpeakers(words));
    }
  });

  const merges: { why: string; spec: string; block: number; blocks: string | undefined }[] = [
    { why: "the first of three blocks of one speaker joins the second only", spec: "A A+ A A+ A A", block: 0, blocks: "0 1 2 3|4 5" },
    { why: "the second joins the third", spec: "A A+ A A+ A A", block: 1, blocks: "0 1|2 3 4 5" },
    { why: "a paragraph stored the earlier way joins the one before", spec: "A A A+ A+ B", block: 0, blocks: "0 1 2 3|4" },
    { why: "the sign at the start of the speaker text", spec: "A A +A +A", block: 0, blocks: "0 1 2 3" },
    { why: "blocks of different speakers", spec: "A A B B", block: 0, blocks: undefined },
    { why: "the last block", spec: "A A+ A", block: 1, blocks: undefined },
  ];
  it.each(merges)("merge: $why", ({ spec, block, blocks }) => {
    const words = list(spec);
    const out = mergeBlockWithNext(words, blocksOf(words), block);
    expect(out && shape(out)).toEqual(blocks);
    if (out) {
      expect(blocksOf(out)).toHaveLength(blocksOf(words).length - 1);
      expect(cleanSpeakers(out)).toEqual(cleanSpeakers(words));
    }
  });

  it("overlapping speakers keep their own speakers through a split and a merge", () => {
    // B starts inside A's second word; A's third word starts inside B's
    const words = [
      w("a0", 0, 1, { speaker: "A" }),
      w("a1", 1, 2.6, { speaker: "A" }),
      w("b0", 2, 3.4, { speaker: "B" }),
      w("a2", 3, 4, { speaker: "A" }),
      w("a3", 4, 5, { speaker: "A" }),
      w("a4", 5, 6, { speaker: "A" }),
    ];
    const split = splitBlockAt(words, blocksOf(words)[2], 4.5)!;
    expect(blocksOf(split).map((b) => b.visibleWords.map((x) => x.word).join(" "))).toEqual(["a0 a1", "b0", "a2 a3", "a4"]);
    expect(cleanSpeakers(split)).toEqual(cleanSpeakers(words));
    const merged = mergeBlockWithNext(split, blocksOf(split), 2)!;
    expect(blocksOf(merged).map((b) => b.visibleWords.map((x) => x.word).join(" "))).toEqual(["a0 a1", "b0", "a2 a3 a4"]);
    expect(cleanSpeakers(merged)).toEqual(cleanSpeakers(words));
  });

  it("a placeholder under a channel label keeps its raw speaker: the label is never written", () => {
    const words = list("SPEAKER_00 SPEAKER_00 SPEAKER_00", { channel: 0 });
    const out = splitBlockAt(words, blocksOf(words)[0], 1)!;
    expect(blocksOf(out).map((b) => b.speaker)).toEqual(["Judge", "Judge"]);
    expect(out.map((x) => x.speaker)).toEqual(["SPEAKER_00" + Z, "SPEAKER_00", "SPEAKER_00"]);
  });
});

describe("naming a channel keeps the breaks", () => {
  it.each([
    ["the current placement", "SPEAKER_00 SPEAKER_00+ SPEAKER_00 SPEAKER_00"],
    ["the earlier placement", "SPEAKER_00 SPEAKER_00 SPEAKER_00+ SPEAKER_00+"],
    ["the sign at the start of the speaker", "SPEAKER_00 SPEAKER_00 +SPEAKER_00 +SPEAKER_00"],
  ])("%s", (_why, spec) => {
    const words = list(spec, { channel: 0 });
    const out = relabelWordsFromChannelLabels(words, [{ index: 0, label: "Witness" }]);
    expect(cleanSpeakers(out)).toEqual(["Witness", "Witness", "Witness", "Witness"]);
    expect(shape(out, [])).toBe("0 1|2 3");
  });
});
