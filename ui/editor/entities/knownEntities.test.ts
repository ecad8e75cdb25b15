import { describe, expect, it } from "vitest";
import { w } from "../document/testWords";
import { deriveMatterFields } from "../review/matterMetadata";
import { applyEntityFix, applyEntitySpelling, buildKnownEntities, countEntityOccurrences, readEntityReviews, renameOrRemoveEntity, updateEntityReview } from "./knownEntities";

const build = (meta: Record<string, unknown>, speakers: string[] = []) => buildKnownEntities(deriveMatterFields({ id: "t1", filename: "x.trm" }, meta), meta, speakers);
const words = (text: string) => text.split(" ").map((t, i) => w(t, i, i + 1, { speaker: "A", channel: 0 }));

describe("building the list", () => {
  it.each([
    ["Channel 2", false],
    ["ch.3", false],
    ["Mic 1", false],
    ["Speaker 4", false],
    ["track 12", false],
    ["Channel Two", true],
  ])("transcript speaker %j listed: %s", (label, listed) => expect(build({}, [label]).some((i) => i.label === label)).toBe(listed));

  it("lists a name from the analysis and the matter once, with the analysis spelling, ordered by kind then status", () => {
    const meta = {
      matter: "r v smith",
      aiMatterIntel: { names: ["R v Smith", "Zed"], locations: ["Brisbane"] },
      locations: ["brisbane", "Cairns"],
      knownSpeakers: ["Ms Lee"],
      knownEntityReviews: { "name:zed": { status: "correct", correctedLabel: 3 }, "name:x": { status: "odd" }, "location:cairns": "bad" },
    };
    const items = build(meta, ["Mr Patel"]);
    expect(items.map((i) => [i.key, i.label, i.status])).toEqual([
      ["speaker:mr patel", "Mr Patel", "pending"],
      ["speaker:ms lee", "Ms Lee", "pending"],
      ["name:r v smith", "R v Smith", "pending"],
      ["name:zed", "Zed", "correct"],
      ["location:brisbane", "Brisbane", "pending"],
      ["location:cairns", "Cairns", "pending"],
    ]);
    expect(readEntityReviews(meta)).toEqual({ "name:zed": { status: "correct", correctedLabel: null } });
  });
});

describe("occurrences and fixes", () => {
  it.each([
    ["Annabel and ann met", "Ann", 1],
    ["Hannah only", "Ann", 0],
    ["Ann, ann and ANN.", "Ann", 3],
    ["a (b", "(b", 1],
  ] as const)("counts %j by the rule the fix applies: whole words, ignoring case", (text, label, count) => {
    expect(countEntityOccurrences(words(text), label)).toBe(count);
    expect(applyEntityFix(words(text), { kind: "name", label }, "Zed") !== undefined).toBe(count > 0);
  });

  it.each([
    ["Ann met Hannah and ann.", "Anne met Hannah and Anne."],
    ["Hannah only", undefined],
  ])("replaces whole words only: %j", (text, after) => {
    const out = applyEntitySpelling(words(text), "Ann", "Anne");
    expect(out?.map((x) => x.word).join(" ")).toBe(after ?? text);
  });

  it("does nothing for a blank or same spelling", () => {
    expect(applyEntitySpelling(words("Ann"), "Ann", " ann ")).toBeUndefined();
    expect(applyEntitySpelling(words("Ann"), " ", "Anne")).toBeUndefined();
  });
});

describe("marks and metadata lists", () => {
  it("overlays a mark and stamps its time", () => {
    const marks = updateEntityReview({ k: { status: "incorrect", correctedLabel: "X" } }, "k", { status: "correct" }, "2026-02-02T00:00:00.000Z");
    expect(marks.k).toEqual({ status: "correct", correctedLabel: "X", reviewedAt: "2026-02-02T00:00:00.000Z" });
  });

  it("renames and removes in the lists, never in the matter fields", () => {
    const meta = { matter: "Ann", known_speakers: ["Ann", "anne", "Bob"], locations: ["Cairns"], aiMatterIntel: { names: ["Ann"], locations: ["cairns", "Perth"] } };
    const renamed = renameOrRemoveEntity(meta, { kind: "speaker", label: "ann" }, "Anne", "rename");
    expect([renamed.knownSpeakers, renamed.known_speakers, renamed.matter]).toEqual([["Anne", "Bob"], undefined, "Ann"]);
    const removed = renameOrRemoveEntity(meta, { kind: "location", label: "Cairns" }, "", "remove");
    expect([removed.locations, (removed.aiMatterIntel as { locations: string[] }).locations]).toEqual([[], ["Perth"]]);
    expect((renameOrRemoveEntity(meta, { kind: "name", label: "Ann" }, "", "remove").aiMatterIntel as { names: string[] }).names).toEqual([]);
  });
});

describe("applying a fix", () => {
  it("a speaker fix changes the text and the speaker in one list; a name fix that matches nothing gives nothing", () => {
    const list = [w("Jon", 0, 1, { speaker: "Jon" }), w("said", 1, 2, { speaker: "Jon" }), w("hi", 2, 3, { speaker: "Amy" })];
    const out = applyEntityFix(list, { kind: "speaker", label: "jon" }, "John")!;
    expect(out.map((x) => [x.word, x.speaker])).toEqual([["John", "John"], ["said", "John"], ["hi", "Amy"]]);
    expect(out[1]).toMatchObject({ start: 1, end: 2 });
    expect(applyEntityFix(list, { kind: "name", label: "Zed" }, "Zedd")).toBeUndefined();
  });

  it("a speaker fix renames speakers that carry the paragraph-break sign and keeps the sign, even when the text never names them", () => {
    const list = [w("yes", 0, 1, { speaker: "Jon\u200B" }), w("no", 1, 2, { speaker: "Jon" }), w("hi", 2, 3, { speaker: "Amy" })];
    const out = applyEntityFix(list, { kind: "speaker", label: "jon" }, "John")!;
    expect(out.map((x) => x.speaker)).toEqual(["John\u200B", "John", "Amy"]);
    expect(applyEntityFix(list, { kind: "speaker", label: "Zed" }, "Zedd")).toBeUndefined();
  });
});
