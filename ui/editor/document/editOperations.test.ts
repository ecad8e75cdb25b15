import { describe, expect, it } from "vitest";
import {
  handoffDescription,
  moveDescription,
  moveSelectionToAdjacentSpeaker,
  previousSpeakerLabel,
  retimeEditedText,
  speakerHandoffAtCaret,
  speakerHandoffAtToken,
} from "./editOperations";
import { buildEditorBlocks, buildSpeakerParagraphs } from "./paragraphs";
import { run, w } from "./testWords";
import { caretToWordPosition, splitTokenAt, wordIndexAtCharOffset, activeWordIndexAt, wordIndexAtStrict, localIndexOfGlobal } from "./textPositions";
import { joinWords } from "./words";

const Z = "\u200B";
const speakers = (words: { word: string; speaker?: string }[]) => words.map((x) => `${x.word}:${x.speaker}`);

describe("retimeEditedText", () => {
  const block = [w("the", 10, 10.5, { speaker: "A", tokenOrigin: "whisperx", channel: 1 }), w("cat", 10.5, 11, { speaker: "A", tokenOrigin: "whisperx", channel: 1 })];

  it("a changed word is the user's and the rest keep their origin, inside the block's span", () => {
    const out = retimeEditedText("the dog", block);
    expect(out.map((x) => [x.word, x.tokenOrigin, x.channel])).toEqual([["the", "whisperx", 1], ["dog", "user", 1]]);
    expect(out[0].start).toBeGreaterThanOrEqual(10);
    expect(out[1].end).toBeLessThanOrEqual(11);
  });

  // three words with gaps, from an engine, one confirmed: what each edit keeps of the others
  const spoken = [
    w("alpha", 1, 1.5, { speaker: "A", tokenOrigin: "whisperx", confirmed: true }),
    w("beta", 2, 2.4, { speaker: "A", tokenOrigin: "whisperx" }),
    w("gamma", 3, 3.6, { speaker: "A", tokenOrigin: "whisperx" }),
  ];
  const kept: { why: string; text: string; want: [string, number, number, string | undefined][] }[] = [
    { why: "a letter typed keeps every word's times and only the typed word is the user's", text: "alphax beta gamma",
      want: [["alphax", 1, 1.5, "user"], ["beta", 2, 2.4, "whisperx"], ["gamma", 3, 3.6, "whisperx"]] },
    { why: "a word typed between two takes the gap between them", text: "alpha new beta gamma",
      want: [["alpha", 1, 1.5, "whisperx"], ["new", 1.5, 2, "user"], ["beta", 2, 2.4, "whisperx"], ["gamma", 3, 3.6, "whisperx"]] },
    { why: "a word split in two shares its own span", text: "alpha be ta gamma",
      want: [["alpha", 1, 1.5, "whisperx"], ["be", 2, 2.2, "user"], ["ta", 2.2, 2.4, "user"], ["gamma", 3, 3.6, "whisperx"]] },
    { why: "a deleted word leaves the others where they were", text: "alpha gamma", want: [["alpha", 1, 1.5, "whisperx"], ["gamma", 3, 3.6, "whisperx"]] },
    { why: "a word typed after the last takes the rest of the given span", text: "alpha beta gamma end",
      want: [["alpha", 1, 1.5, "whisperx"], ["beta", 2, 2.4, "whisperx"], ["gamma", 3, 3.6, "whisperx"], ["end", 3.6, 4, "user"]] },
  ];
  it.each(kept)("$why", ({ text, want }) => {
    const out = retimeEditedText(text, spoken, { spanBounds: { start: 1, end: 4 } });
    expect(out.map((x) => [x.word, x.start, x.end, x.tokenOrigin])).toEqual(want);
    expect(out.find((x) => x.word === "alpha")?.confirmed ?? true).toBe(true);
  });

  it("the same text gives the same words", () => {
    expect(retimeEditedText("alpha  beta gamma", spoken)).toEqual(spoken);
  });

  it("an empty text deletes the block's words; no old words time over 0 to 0.35 s with the override", () => {
    expect(retimeEditedText("  ", block)).toEqual([]);
    const fresh = retimeEditedText("hello", [], { speakerOverride: "B" });
    expect(fresh.map((x) => [x.word, x.speaker, x.start])).toEqual([["hello", "B", 0]]);
    expect(fresh[0].end).toBeLessThanOrEqual(0.35);
  });
});

describe("speaker handoff", () => {
  const words = [...run("A", 2), ...run("B", 3, 2)];
  const paragraphs = buildSpeakerParagraphs(words);
  const blocks = buildEditorBlocks(paragraphs);
  const b = blocks[1];
  const base = { allWords: words, blockVisibleWords: b.visibleWords, blockIndex: 1, bodyText: joinWords(b.visibleWords), previousSpeakerLabel: previousSpeakerLabel(paragraphs, b.rowStart) };

  it("at the block start the whole block goes to the previous speaker, with no break sign", () => {
    const h = speakerHandoffAtCaret({ ...base, caretCharOffset: 0 })!;
    expect(speakers(h.nextWords)).toEqual(["a0:A", "a1:A", "b0:A", "b1:A", "b2:A"]);
    expect([h.handoffStartWordIndex, h.newSegmentBlockIndex, h.handoffWordLabel, h.handoffWordStartSec]).toEqual([0, 1, "b0", 2]);
    expect(handoffDescription(h)).toBe('Speaker handoff at "b0" → A (confirm)');
  });

  it("inside a word the word is cut in two and the first half ends its paragraph", () => {
    const h = speakerHandoffAtCaret({ ...base, caretCharOffset: "b0 b".length })!;
    expect(speakers(h.nextWords)).toEqual(["a0:A", "a1:A", "b0:B", `b:B${Z}`, "1:A", "b2:A"]);
    expect([h.handoffStartWordIndex, h.newSegmentBlockIndex]).toEqual([2, 2]);
  });

  const none: { why: string; caret: number; text?: string }[] = [
    { why: "at the end of the text", caret: 8 },
    { why: "past the end of the text", caret: 99 },
    { why: "an empty text", caret: 0, text: " " },
  ];
  it.each(none)("nothing $why", ({ caret, text }) => {
    expect(speakerHandoffAtCaret({ ...base, bodyText: text ?? base.bodyText, caretCharOffset: caret })).toBeUndefined();
  });

  it("inside the last word its second half still goes over", () => {
    expect(speakers(speakerHandoffAtCaret({ ...base, caretCharOffset: 7 })!.nextWords).slice(2)).toEqual(["b0:B", "b1:B", `b:B${Z}`, "2:A"]);
  });

  it("at a token: the caret at its start", () => {
    expect(speakers(speakerHandoffAtToken({ ...base, tokenIndexInBlock: 2 })!.nextWords).slice(2)).toEqual(["b0:B", `b1:B${Z}`, "b2:A"]);
  });
});

describe("moving selected words to the adjacent speaker", () => {
  const words = [...run("A", 2), ...run("B", 3, 2)];
  const blocks = buildEditorBlocks(buildSpeakerParagraphs(words));
  const move = (start: number, end: number, extra: object = {}) =>
    moveSelectionToAdjacentSpeaker({ allWords: words, sourceBlockIndex: 1, editorBlocks: blocks, startTokenInBlock: start, endTokenInBlock: end, direction: "up", ...extra });

  it("the first word of a block up: the rest keep their speaker", () => {
    expect(speakers(move(0, 0)!)).toEqual(["a0:A", "a1:A", "b0:A", "b1:B", "b2:B"]);
    expect(moveDescription(1, blocks[0])).toBe("Moved 1 word to A");
    expect(moveDescription(2, blocks[0])).toBe("Moved 2 words to A");
  });

  it("a middle word up gives the word before it the break sign", () => {
    expect(speakers(move(1, 1)!)).toEqual(["a0:A", "a1:A", `b0:B${Z}`, "b1:A", "b2:B"]);
  });

  it("down: the last selected word ends its paragraph", () => {
    const down = moveSelectionToAdjacentSpeaker({ allWords: words, sourceBlockIndex: 0, editorBlocks: blocks, startTokenInBlock: 0, endTokenInBlock: 0, direction: "down" })!;
    expect(speakers(down)).toEqual([`a0:B${Z}`, "a1:A", "b0:B", "b1:B", "b2:B"]);
  });

  it("a character range cuts the word it ends inside", () => {
    const out = move(0, 0, { charRangeInBlock: { start: 0, end: 1 } })!;
    expect(speakers(out)).toEqual(["a0:A", "a1:A", "b:A", "0:B", "b1:B", "b2:B"]);
  });

  it("moving a whole block into a block of the same speaker is a no-op; no block above is nothing", () => {
    const same = [...run("A", 2), w("x", 2, 3, { speaker: `A${Z}` })];
    const sameBlocks = buildEditorBlocks(buildSpeakerParagraphs(same));
    expect(sameBlocks).toHaveLength(1);
    const twoBlocks = [w("p", 0, 1, { speaker: `A${Z}` }), w("q", 1, 2, { speaker: "A" })];
    const tb = buildEditorBlocks(buildSpeakerParagraphs(twoBlocks));
    expect(moveSelectionToAdjacentSpeaker({ allWords: twoBlocks, sourceBlockIndex: 1, editorBlocks: tb, startTokenInBlock: 0, endTokenInBlock: 0, direction: "up" })).toBeUndefined();
    expect(moveSelectionToAdjacentSpeaker({ allWords: words, sourceBlockIndex: 0, editorBlocks: blocks, startTokenInBlock: 0, endTokenInBlock: 0, direction: "up" })).toBeUndefined();
  });

  it("with a channel filter, hidden words between visible ones stay in place", () => {
    const mixed = [w("a", 0, 1, { speaker: "A", channel: 0 }), w("b", 1, 2, { speaker: "B", channel: 0 }), w("h", 2, 3, { speaker: "B", channel: 1 }), w("c", 3, 4, { speaker: "B", channel: 0 })];
    const fb = buildEditorBlocks(buildSpeakerParagraphs(mixed), new Set([0]));
    const out = moveSelectionToAdjacentSpeaker({ allWords: mixed, sourceBlockIndex: 1, editorBlocks: fb, startTokenInBlock: 0, endTokenInBlock: 0, direction: "up", charRangeInBlock: { start: 0, end: 1 } })!;
    expect(speakers(out)).toEqual(["a:A", "b:A", "h:B", "c:B"]);
  });
});

describe("text and time positions", () => {
  const carets: [number, [number, number] | undefined][] = [
    [0, [0, 0]], // before the first token
    [2, [0, 2]], // inside it
    [3, [1, 0]], // at its end: the next token
    [4, [1, 0]], // between tokens
    [6, undefined], // after the last token
  ];
  it.each(carets)("caret %i in 'abc de'", (caret, want) => {
    const got = caretToWordPosition("abc de", caret, 2);
    expect(got && [got.wordIndex, got.offsetInWord]).toEqual(want);
  });

  it("the token count must match; splits only inside a token; char offsets map to tokens", () => {
    expect(caretToWordPosition("abc de", 0, 3)).toBeUndefined();
    expect(splitTokenAt(["abc"], 0, 1)).toEqual(["a", "bc"]);
    expect(splitTokenAt(["abc"], 0, 3)).toEqual(["abc"]);
    expect([0, 3, 4, 9].map((o) => wordIndexAtCharOffset("abc de", o))).toEqual([0, 1, 1, 1]);
  });

  it("the active word is the one under the playhead, and holds across gaps", () => {
    const words = [w("a", 1, 2), w("b", 3, 4), w("c", 4, 5)];
    expect([0.5, 1.1, 2.1, 2.9, 3, 3.99, 4.01, 9].map((t) => activeWordIndexAt(words, t))).toEqual([undefined, 0, 0, 0, 1, 1, 2, 2]);
    expect([1.5, 2.5].map((t) => wordIndexAtStrict(words, t))).toEqual([0, undefined]);
    expect([localIndexOfGlobal(10, 3, 12), localIndexOfGlobal(10, 3, 13)]).toEqual([2, undefined]);
  });
});
