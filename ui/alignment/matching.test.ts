import { describe, expect, it } from "vitest";
import { findAnchorMatch, indexClosingTokens, indexOpeningTokens, locatePhraseInTokens, tokensMatchFuzzy } from "./matching";

describe("tokensMatchFuzzy", () => {
  const cases: [string, string, boolean, string][] = [
    ["colour", "color", true, "similarity 5/6 reaches the default ratio"],
    ["cat", "cut", true, "0.67: only the same-initial rule admits it"],
    ["bat", "cut", false, "0.67 but different first letters"],
    ["on", "in", false, "0.5 and under 3 characters"],
    ["Smith,", "smith", true, "case and punctuation are ignored"],
    ["don't", "dont", true, "4/5"],
    ["--", "--", false, "nothing left after normalising never matches"],
  ];
  it.each(cases)("%s ~ %s: %s (%s)", (a, b, expected) => expect(tokensMatchFuzzy(a, b)).toBe(expected));
});

const heard = (words: string, startAt = 0) => words.split(" ").map((word, i) => ({ word, start: startAt + i, end: startAt + i + 0.5 }));

describe("findAnchorMatch", () => {
  it("equal candidates: the earlier start among the recognised words wins", () => {
    const tokens = indexOpeningTokens(["good", "morning"], ["good", "morning"]);
    const match = findAnchorMatch(tokens, heard("good morning and good morning"));
    expect(match).toMatchObject({ anchorStartSec: 0, anchorEndSec: 1.5, confidence: 1, pairs: [{ importIndex: 0, asrIndex: 0 }, { importIndex: 1, asrIndex: 1 }] });
  });

  it("never skips a text token: an unheard first token sinks the walk", () => {
    const tokens = indexOpeningTokens(["zebra", "good", "morning"], ["zebra", "good", "morning"]);
    expect(findAnchorMatch(tokens, heard("good morning everyone"))).toBeNull();
  });

  it("skips recognised words up to the limit, and no further", () => {
    const tokens = indexOpeningTokens(["all", "rise"], ["all", "rise"]);
    expect(findAnchorMatch(tokens, heard("all x x x x x x x x rise"))?.lastImportIndex).toBe(1);
    // nine misses in a row end the walk before "rise"
    expect(findAnchorMatch(tokens, heard("all x x x x x x x x x rise"))).toBeNull();
  });

  it("a single pair is too few", () => {
    expect(findAnchorMatch(indexOpeningTokens(["all", "rise"], ["all", "rise"]), heard("all stand"))).toBeNull();
  });
});

describe("locatePhraseInTokens", () => {
  it("skips text tokens and labels, keeping import indices", () => {
    const text = ["COURT:", "please", "be", "seated", "now"];
    expect(locatePhraseInTokens(text, ["please", "seated"])).toEqual({
      startImportIndex: 1,
      endImportIndex: 3,
      candidates: [{ token: "please", importIndex: 1 }, { token: "seated", importIndex: 3 }],
      confidence: 1,
    });
    expect(locatePhraseInTokens(text, [])).toBeNull();
    expect(locatePhraseInTokens(["COURT:"], ["court"])).toBeNull();
  });
});

describe("indexing anchor tokens", () => {
  it("pairs opening tokens with the first spoken indices and closing ones with the last", () => {
    const tokens = ["MR:", "one", "two", "MS:", "three", "four"];
    expect(indexOpeningTokens(tokens, ["one", "two"])).toEqual([{ token: "one", importIndex: 1 }, { token: "two", importIndex: 2 }]);
    expect(indexClosingTokens(tokens, ["three", "four"])).toEqual([{ token: "three", importIndex: 4 }, { token: "four", importIndex: 5 }]);
  });
});
