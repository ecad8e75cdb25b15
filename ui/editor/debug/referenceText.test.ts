import { describe, expect, it } from "vitest";
import { conventionReferencePath, lineDiff, referenceTextOf } from "./referenceText";

describe("reference text", () => {
  it.each([
    ["/rec/hearing.trm", "/rec/hearing.debug.txt"],
    ["/rec.d/hearing", "/rec.d/hearing.debug.txt"],
    ["", null],
  ])("convention path of %j", (path, expected) => expect(conventionReferencePath(path)).toBe(expected));

  it.each([
    ['{"fullText":"Good morning","words":[{"word":"x"}]}', "Good morning"],
    ['  {"words":[{"word":"Good"},{"text":"day"},{"word":""}]}', "Good day"],
    ["{not json", "{not json"],
    ["plain\ntext", "plain\ntext"],
  ])("the text of %j", (raw, text) => expect(referenceTextOf(raw)).toBe(text));

  it("diffs by line", () => {
    expect(lineDiff("a\nb\nc\nd", "a\nc\nx\nd")).toEqual([
      { kind: "same", text: "a" },
      { kind: "removed", text: "b" },
      { kind: "same", text: "c" },
      { kind: "added", text: "x" },
      { kind: "same", text: "d" },
    ]);
    expect(lineDiff("same", "same")).toEqual([{ kind: "same", text: "same" }]);
  });
});
