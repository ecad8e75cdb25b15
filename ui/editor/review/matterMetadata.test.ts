import { describe, expect, it } from "vitest";
import { applyMatterAnalysis, type MatterEntities, parseModelJson, readChannelLabels, readEntities, truncateForMatterAnalysis } from "./matterAnalysis";
import {
  deriveMatterFields,
  findCaseMetadataField,
  hashChannelExcerpts,
  hashMatterSourceText,
  matterSourceText,
  parseCaseMetadata,
  withMatterField,
} from "./matterMetadata";

describe("reading the case metadata column", () => {
  it.each([
    ["line form: keys lower-cased without spaces, later colons kept", "Judge: Smith J\nKnown Speakers: A, B\nno colon here\n: no key\nTime: 10:30", { judge: "Smith J", knownspeakers: "A, B", time: "10:30" }],
    ["a JSON array is an empty object", "[1, 2]", {}],
    ["a JSON number is an empty object", "42", {}],
    ["blank text", "   ", {}],
    ["JSON object", '{"court":"Magistrates Court"}', { court: "Magistrates Court" }],
    ["already parsed", { judge: "X" }, { judge: "X" }],
    ["absent", null, {}],
  ])("%s", (_, value, expected) => expect(parseCaseMetadata(value)).toEqual(expected));

  it("line form gives the judge and the known speakers", () => {
    const fields = deriveMatterFields({ id: "t" }, parseCaseMetadata("Judge: Smith J\nKnown Speakers: A, B"));
    expect(fields).toMatchObject({ judge: "Smith J", knownSpeakers: ["A", "B"] });
  });

  it.each([
    ["exact key wins over a case-folded one", { Court: "B", court: "A" }, ["court"], "A"],
    ["case-folded key when the exact one is missing", { COURTNAME: "C" }, ["court", "courtName"], "C"],
    ["arrays joined, empty items skipped", { court: ["X", "", ["Y"]] }, ["court"], "X, Y"],
    ["objects give nothing, the next key answers", { court: { a: 1 }, place: "P" }, ["court", "place"], "P"],
    ["numbers are text", { court: 7 }, ["court"], "7"],
    ["blank text is nothing", { court: "  " }, ["court"], undefined],
  ])("field lookup: %s", (_, meta, keys, expected) => expect(findCaseMetadataField(meta, keys)).toBe(expected));

  it("the case title shows as the matter; without stored speakers the first 8 analysed names are used", () => {
    const names = Array.from({ length: 10 }, (_, i) => `N${i}`);
    const fields = deriveMatterFields({ id: "t", caseTitle: " R v Jones " }, { matter: "other", aiMatterIntel: { names } });
    expect(fields.matter).toBe("R v Jones");
    expect(fields.knownSpeakers).toEqual(names.slice(0, 8));
  });
});

describe("the analysed text", () => {
  const words = JSON.stringify({ words: [{ word: " a " }, { text: "b" }, { word: "" }, { word: "c" }] });
  it.each([
    ["full text first", { fullText: " x ", renderedText: "y", rawJson: words }, "x"],
    ["then the rendered text", { fullText: " ", renderedText: "y" }, "y"],
    ["then the words of the raw JSON", { rawJson: words }, "a b c"],
    ["then the raw JSON's full text", { rawJson: '{"fullText":"z","words":[]}' }, "z"],
    ["unreadable raw JSON", { rawJson: "{" }, ""],
  ])("%s", (_, row, expected) => expect(matterSourceText({ id: "t", ...row })).toBe(expected));

  it("20000 characters are sent as the first 9100, the omission line and the last 4200", () => {
    const text = Array.from({ length: 20000 }, (_, i) => String.fromCharCode(97 + (i % 26))).join("");
    const sent = truncateForMatterAnalysis(text);
    expect(sent).toBe(`${text.slice(0, 9100)}\n\n[… middle omitted for length …]\n\n${text.slice(-4200)}`);
    expect(truncateForMatterAnalysis(` ${text.slice(0, 14000)} `)).toBe(text.slice(0, 14000));
  });
});

describe("hashes", () => {
  // expected values computed once with a separate Python implementation over UTF-16 code units
  it.each([
    ["", "811c9dc5"],
    ["a", "e40c292c"],
    ["foobar", "bf9cf968"],
    ["Smith J — Court", "2772da81"],
    ["😀", "cb31c4b8"],
    ["ab".repeat(5000), "cfd6bdc5"], // only the first 8192 characters count
  ])("FNV-1a of %j", (text, expected) => expect(hashMatterSourceText(text)).toBe(expected));

  it("the channel hash joins the count and each excerpt's first 512 characters", () => {
    expect(hashChannelExcerpts(new Map([[0, "hello"]]), 2)).toBe("625fcf4b");
    const long = "x".repeat(600);
    expect(hashChannelExcerpts(new Map([[0, long]]), 2)).toBe(hashChannelExcerpts(new Map([[0, long.slice(0, 512)]]), 2));
  });
});

describe("reading the model's answers", () => {
  it.each([
    ["fenced json", '```JSON\n{"a":1}\n```', { a: 1 }],
    ["fence without a language", 'Here:\n```\n{"a":2}```', { a: 2 }],
    ["plain JSON", ' {"a":3} ', { a: 3 }],
  ])("%s", (_, output, expected) => expect(parseModelJson(output)).toEqual(expected));

  it("prose is an error", () => expect(() => parseModelJson("I cannot tell")).toThrow());

  it("entities: lists trimmed and capped, fields trimmed or null, a field of the wrong type fails", () => {
    const names = Array.from({ length: 30 }, (_, i) => ` n${i} `);
    const e = readEntities(JSON.stringify({ court: " ", judge: " Smith J ", names: [...names, ""], locations: "x" }));
    expect(e).toEqual({ court: null, judge: "Smith J", matter: null, prosecutor: null, defence: null, names: names.slice(0, 24).map((n) => n.trim()), locations: [] });
    expect(() => readEntities('{"judge": 3}')).toThrow();
  });

  it("channel labels: by index within range, blank labels null, the rest null", () => {
    const out = JSON.stringify({ channels: [{ index: 2, label: " Crown " }, { index: 0, label: "" }, { index: 9, label: "x" }, { index: "1", label: "y" }] });
    expect(readChannelLabels(out, 3)).toEqual([null, null, "Crown"]);
  });
});

describe("filling the metadata from an analysis", () => {
  const none: MatterEntities = { court: null, judge: null, matter: null, prosecutor: null, defence: null, names: [], locations: [] };
  const record = { sourceTextHash: "h" };

  it.each([
    ["a stored judge is kept", { judge: "Stored J" }, { judge: "New J" }, false, { judge: "Stored J" }],
    ["an empty judge is filled", { judge: " " }, { judge: "New J" }, false, { judge: "New J" }],
    ["court stored under courtName blocks the fill", { courtName: "C" }, { court: "D" }, false, { courtName: "C" }],
    ["a stored case title blocks the matter fill", {}, { matter: "R v X" }, true, {}],
    ["no case title: the matter is filled", {}, { matter: "R v X" }, false, { matter: "R v X" }],
    ["locations replace the stored list", { locations: ["old"] }, { locations: ["Brisbane"] }, false, { locations: ["Brisbane"] }],
  ])("%s", (_, meta, found, hasTitle, expected) => {
    expect(applyMatterAnalysis(meta, record, { ...none, ...found }, hasTitle)).toEqual({ ...expected, aiMatterIntel: record });
  });

  it("20 stored speakers and 10 new names keep 24, stored first, without duplicates", () => {
    const stored = Array.from({ length: 20 }, (_, i) => `S${i}`);
    const names = ["S0", ...Array.from({ length: 9 }, (_, i) => `N${i}`)];
    const next = applyMatterAnalysis({ knownSpeakers: stored }, record, { ...none, names }, false);
    expect(next.knownSpeakers).toEqual([...stored, "N0", "N1", "N2", "N3"]);
  });

  it("clearing the matter field removes it; a stored case title still shows as the matter", () => {
    const meta = withMatterField({ matter: "Old", judge: "J" }, "matter", "  ");
    expect(meta).toEqual({ judge: "J" });
    expect(deriveMatterFields({ id: "t", caseTitle: "R v Stored" }, meta).matter).toBe("R v Stored");
  });
});
