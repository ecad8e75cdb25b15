import { describe, expect, it } from "vitest";
import { keptBesideNotice, keptBothNotice } from "./keptBoth";

describe("a sync that kept both documents says which file holds whose work", () => {
  it("names both files of one folder", () => {
    expect(keptBothNotice("/h/hearing.tavik", "/h/hearing (2).tavik")).toBe(
      "Another package was saved over “hearing.tavik”, perhaps a colleague's corrections. It is kept as it is, and this " +
        "transcript's own work is now in “hearing (2).tavik” beside it. Open “hearing.tavik” with File → Open TAVIK Package… " +
        "to see the other version; send the file that holds the work you mean to send.",
    );
  });
  it("names whole paths across folders", () => {
    expect(keptBothNotice("/a/hearing.tavik", "/b/hearing.tavik")).toContain("now in “/b/hearing.tavik”. Open “/a/hearing.tavik”");
  });
  const quiet: [string, unknown, unknown][] = [
    ["the document stayed where it was", "/h/hearing.tavik", "/h/hearing.tavik"],
    ["the first sync has nothing before it", null, "/h/hearing.tavik"],
    ["an event without a path", "/h/hearing.tavik", undefined],
  ];
  it.each(quiet)("says nothing when %s", (_why, before, synced) => expect(keptBothNotice(before, synced)).toBeNull());
});

describe("an open that kept the replaced transcript's work beside the package says where", () => {
  it("names the package opened and the file with the earlier work", () => {
    expect(keptBesideNotice({ transcriptId: "mine", path: "/h/hearing (2).tavik", replacedBy: "/h/hearing.tavik", openedAs: "t2" })).toBe(
      "“hearing.tavik” is another version saved over your document, perhaps a colleague's corrections, and opens as a " +
        "transcript of its own. Your earlier work on it is now in “hearing (2).tavik” beside it; send the file that holds " +
        "the work you mean to send.",
    );
  });
  it.each([null, {}, { path: "/h/a.tavik" }])("says nothing for %j", (payload) => expect(keptBesideNotice(payload)).toBeNull());
});
