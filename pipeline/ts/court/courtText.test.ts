import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import type { WordJson } from "../model/records";
import {
  AUSTRALIAN_SPELLING_ROW_COUNT,
  applyAustralianSpellingToWords,
  buildCourtFormatChunks,
  leadingFragmentReview,
  buildCourtFormatSystemPrompt,
  buildCourtFormatSystemPromptFromSettings,
  countAustralianSpellingChanges,
  isBuiltInCourtFormatPresetId,
  QLD_COURT_RULES,
  resolveBuiltInCourtFormatPresetRules,
  resolvePresetRulesFromSettings,
  stripCourtFormatLlmPreamble,
  AUSTRALIAN_GENERAL_COURT_RULES,
} from "./courtText";

const fixture = (name: string) => readFileSync(new URL(`fixtures/${name}.txt`, import.meta.url), "utf8");
const word = (text: string, start = 0, end = start + 0.3, speaker = "SPEAKER_00"): WordJson => ({ word: text, start, end, speaker });

describe("Australian spelling", () => {
  it.each([
    ["Honor,", "Honour,"],
    ["CENTER", "CENTRE"],
    ["center", "centre"],
    ["Labor", "Labor"],
    ["labor", "labour"],
    ["LABOR", "LABOUR"],
    ["organizations.", "organisations."],
    ["defense", "defence"],
    ["judgment", "judgement"],
    ["programs", "programmes"],
    ["centering", "centring"],
    ["favorites", "favourites"],
    ["honored", "honoured"],
    ["Your Honor", "Your Honour"],
    ["his honor", "his honour"],
    ["recognise", "recognise"],
    ["colorful", "colorful"],
  ])("%s becomes %s", (before, after) => {
    expect(applyAustralianSpellingToWords([word(before)])[0].word).toBe(after);
  });

  it("has 48 rows", () => expect(AUSTRALIAN_SPELLING_ROW_COUNT).toBe(48));

  it("flags changed words, keeps the rest and returns the same list when nothing changes", () => {
    const words = [word("the", 0, 0.2), word("color", 0.2, 0.5), word("Labor", 0.5, 0.9)];
    const out = applyAustralianSpellingToWords(words);
    expect(out).toEqual([words[0], { ...words[1], word: "colour", isCorrected: true }, words[2]]);
    expect(out[0]).toBe(words[0]);
    expect(countAustralianSpellingChanges(words)).toBe(1);
    const unchanged = [word("Labor"), word("centre")];
    expect(applyAustralianSpellingToWords(unchanged)).toBe(unchanged);
  });
});

describe("rules and system prompt", () => {
  const custom = "  Spell out numbers under ten.\nUse \"MR\" without a full stop.\n ";
  it.each([
    ["builtin/australian-general", "australian-general"],
    ["builtin/qld", "qld"],
    ["builtin/nsw", "nsw"],
  ])("the prompt of %s equals its fixture, with and without custom rules", (id, name) => {
    const presetRulesText = resolveBuiltInCourtFormatPresetRules(id) as string;
    expect(buildCourtFormatSystemPrompt({ presetRulesText })).toBe(fixture(`prompt-${name}`));
    expect(buildCourtFormatSystemPrompt({ presetRulesText, customRules: "   " })).toBe(fixture(`prompt-${name}`));
    expect(buildCourtFormatSystemPrompt({ presetRulesText, customRules: custom })).toBe(fixture(`prompt-${name}-custom`));
    expect(buildCourtFormatSystemPromptFromSettings({ activeCourtFormatPresetId: id, courtFormatCustomRulesText: custom })).toBe(fixture(`prompt-${name}-custom`));
  });

  it("keeps the texts' own characters", () => {
    expect(AUSTRALIAN_GENERAL_COURT_RULES).toContain('"A.  (HIS HONOUR) Yes"');
    expect(AUSTRALIAN_GENERAL_COURT_RULES).toContain("witness \u2192 EXAMINATION");
    expect(AUSTRALIAN_GENERAL_COURT_RULES).toContain(") \u2014 do not delete");
    expect(AUSTRALIAN_GENERAL_COURT_RULES.split("\n")).toHaveLength(31);
  });

  const user = JSON.stringify([
    { id: "user/a", name: "A", rulesText: "Rules of A" },
    { id: "user/b", name: "B", rulesText: 7 },
  ]);
  it.each([
    [{}, AUSTRALIAN_GENERAL_COURT_RULES],
    [{ activeCourtFormatPresetId: "" }, AUSTRALIAN_GENERAL_COURT_RULES],
    [{ activeCourtFormatPresetId: "builtin/qld" }, QLD_COURT_RULES],
    [{ activeCourtFormatPresetId: "user/a", courtFormatPresetsJson: user }, "Rules of A"],
    [{ activeCourtFormatPresetId: "user/b", courtFormatPresetsJson: user }, AUSTRALIAN_GENERAL_COURT_RULES],
    [{ activeCourtFormatPresetId: "user/a", courtFormatPresetsJson: "{not json" }, AUSTRALIAN_GENERAL_COURT_RULES],
    [{ activeCourtFormatPresetId: "user/a", courtFormatPresetsJson: '{"id":"user/a"}' }, AUSTRALIAN_GENERAL_COURT_RULES],
  ])("resolves %j", (settings, rules) => {
    expect(resolvePresetRulesFromSettings(settings)).toBe(rules);
  });

  it("knows exactly the built-in ids", () => {
    expect(["builtin/australian-general", "builtin/qld", "builtin/nsw", "user/x", "builtin/vic"].map(isBuiltInCourtFormatPresetId)).toEqual([true, true, true, false, false]);
    expect(resolveBuiltInCourtFormatPresetRules("user/x")).toBeUndefined();
  });
});

describe("leading fragment", () => {
  const run = (from: number, count: number) => Array.from({ length: count }, (_, i) => word(`w${i}`, from + i * 0.4, from + i * 0.4 + 0.3));
  it.each([
    ["a first word before a 0.9 s gap", [word("um", 0, 0.3), ...run(1.2, 5)], { wordCount: 1, startSec: 0, endSec: 0.3 }],
    ["a gap after word 30 is no fragment", [...run(0, 30), ...run(20, 3)], undefined],
    ["a gap at word 24 still counts", [...run(0, 24), ...run(20, 3)], { wordCount: 24, startSec: 0, endSec: 23 * 0.4 + 0.3 }],
    ["no gap", run(0, 10), undefined],
    ["one word", [word("alone")], undefined],
    ["a non-finite time is skipped, the span ends at the start", [word("a", 0, Number.NaN), word("b", 3, 3.2), word("c", 5, 5.2)], { wordCount: 2, startSec: 0, endSec: 3.2 }],
  ])("%s", (_name, words, review) => {
    expect(leadingFragmentReview(words)).toEqual(review);
  });
});

describe("chunks", () => {
  it("makes one line per speaker run, with indices and span", () => {
    const words = [word("Good", 0, 0.4, "A"), word("morning.", 0.4, 0.9, "A"), word("Yes.", 1, 1.3), word("Thank", 2, 2.2, "A")];
    words[2].speaker = undefined;
    expect(buildCourtFormatChunks(words)).toEqual([{ text: "A: Good morning.\nSPEAKER: Yes.\nA: Thank", wordStartIdx: 0, wordEndIdx: 3, spanStart: 0, spanEnd: 2.2 }]);
  });

  it("cuts 9000 characters of lines into three chunks of whole lines", () => {
    const words = Array.from({ length: 91 }, (_, i) => word("x".repeat(95), i, i + 0.5, i % 2 === 0 ? "A" : "B"));
    const chunks = buildCourtFormatChunks(words);
    expect(chunks).toHaveLength(3);
    expect(chunks.map((chunk) => [chunk.wordStartIdx, chunk.wordEndIdx])).toEqual([[0, 39], [40, 79], [80, 90]]);
    expect(chunks.every((chunk) => chunk.text.length <= 4000)).toBe(true);
  });

  it("packs to the limit and never splits a long line", () => {
    const words = [word("aaaa", 0, 1, "A"), word("bbbb", 1, 2, "B"), word("c".repeat(30), 2, 3, "C")];
    expect(buildCourtFormatChunks(words, 15).map((chunk) => chunk.text)).toEqual(["A: aaaa\nB: bbbb", `C: ${"c".repeat(30)}`]);
    expect(buildCourtFormatChunks(words, 14).map((chunk) => chunk.text)).toEqual(["A: aaaa", "B: bbbb", `C: ${"c".repeat(30)}`]);
  });
});

describe("preamble", () => {
  it.each([
    ["Here is the cleaned transcript:\nA: Yes.\nB: No.", "A: Yes.\nB: No."],
    ["  here is the cleaned and speaker-attributed text\nA: Yes.", "A: Yes."],
    ["Output:\nA: Yes.", "A: Yes."],
    ["Formatted transcript\nA: Yes.", "A: Yes."],
    ["Here is the cleaned text: A: Yes.\nB: No.", "A: Yes.\nB: No."],
    ["A: Yes.\n  B: No.  ", "A: Yes.\n  B: No."],
    ["   ", ""],
  ])("%j", (answer, cleaned) => {
    expect(stripCourtFormatLlmPreamble(answer)).toBe(cleaned);
  });
});
