import { describe, expect, it } from "vitest";
import { clampSectionHeight, fillSectionId, parseToolsStackLayout } from "./toolsStackLayout";

const DEFAULT = { open: ["status"], heights: {} };

describe("tools stack layout", () => {
  it.each([
    ["nothing stored", null, DEFAULT],
    ["text that does not parse", "{open:", DEFAULT],
    ["a foreign value", "42", DEFAULT],
    ["an empty open list with a history height of 220", '{"open":[],"heights":{"history":220}}', DEFAULT],
    ["an open list of no text entries", '{"open":[1,null],"heights":{"history":300}}', DEFAULT],
    [
      "non-text ids and 220 heights dropped, other heights kept",
      '{"open":["options",3,"history"],"heights":{"history":220,"options":300,"status":"tall"}}',
      { open: ["options", "history"], heights: { options: 300 } },
    ],
    ["heights that are not an object", '{"open":["history"],"heights":[400]}', { open: ["history"], heights: {} }],
  ])("loads %s", (_, text, expected) => {
    expect(parseToolsStackLayout(text)).toEqual(expected);
  });

  it.each([
    [900, 800, 736],
    [10, 800, 80],
    [300.6, 800, 301],
    [300, 50, 80],
    [900, null, 480],
    [50, null, 80],
  ])("a drag to %s px in a stack of %s px stores %s px", (height, stack, stored) => {
    expect(clampSectionHeight(height, stack)).toBe(stored);
  });

  it("the fill section is the last visible open one without a stored height", () => {
    const ids = ["logNotes", "status", "options", "history", "textTools"];
    expect(fillSectionId(ids, new Set(["options", "history"]), {})).toBe("history");
    expect(fillSectionId(ids, new Set(["options", "history"]), { history: 300 })).toBe("options");
    expect(fillSectionId(ids, new Set(["history", "options"]), { history: 300, options: 200 })).toBeNull();
    // an open section that is not visible (advanced mode off) does not fill
    expect(fillSectionId(ids, new Set(["status", "telemetry"]), {})).toBe("status");
  });
});
