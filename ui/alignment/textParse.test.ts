import { describe, expect, it } from "vitest";
import { closingTokens, isSpeakerLabelToken, isTurnBoundaryLine, openingTokens, parseTranscriptText, usesClosingAnchor } from "./textParse";

const thirteenWords = "one two three four five six seven eight nine ten eleven twelve thirteen";

describe("parseTranscriptText", () => {
  const cases: { text: string; speakers: string[]; paragraphs: [string, string][]; labels: boolean; why: string }[] = [
    {
      why: "turn-boundary lines are skipped",
      text: "START TURN 3\nGood morning all\nEND TURN",
      speakers: [],
      paragraphs: [["Transcript", "Good morning all"]],
      labels: false,
    },
    {
      why: "a text of nothing but turn-boundary lines keeps all their tokens under Transcript",
      text: "START TURN 3 (0:00 - 0:05)\nEND TURN",
      speakers: [],
      paragraphs: [["Transcript", "START TURN 3 (0:00 - 0:05)\nEND TURN"]],
      labels: false,
    },
    {
      why: "a capital label starts a paragraph; the rest of its line is the paragraph's text",
      text: "THE COURT: Please sit.\nMR  SMITH_: Thank you.",
      speakers: ["THE COURT", "MR SMITH"],
      paragraphs: [["THE COURT", "Please sit."], ["MR SMITH", "Thank you."]],
      labels: true,
    },
    { why: "Note: is a reserved word, not a speaker", text: "Note: the tape skips", speakers: [], paragraphs: [["Transcript", "Note: the tape skips"]], labels: false },
    { why: "10:30: is a clock time, not a speaker", text: "10:30: start", speakers: [], paragraphs: [["Transcript", "10:30: start"]], labels: false },
    {
      why: "a mixed-case label before 13 words stays text; a capital one is a label",
      text: `Witness: ${thirteenWords}\nWITNESS: ${thirteenWords}`,
      speakers: ["WITNESS"],
      paragraphs: [["Transcript", `Witness: ${thirteenWords}`], ["WITNESS", thirteenWords]],
      labels: true,
    },
  ];
  it.each(cases)("$why", ({ text, speakers, paragraphs, labels }) => {
    const parse = parseTranscriptText(text);
    expect(parse.speakers).toEqual(speakers);
    expect(parse.paragraphs.map((p) => [p.speaker, p.text])).toEqual(paragraphs);
    expect(parse.hasSpeakerLabels).toBe(labels);
    expect(parse.tokens).toEqual(parse.paragraphs.flatMap((p) => p.tokens));
  });

  it("an empty text gives nothing", () => {
    expect(parseTranscriptText(" \r\n ")).toEqual({ tokens: [], paragraphs: [], hasSpeakerLabels: false, speakers: [] });
  });
});

describe("line and token rules", () => {
  const turnLines: [string, boolean][] = [
    ["START TURN 3", true],
    ["END TURN", true],
    ["start turn (0:01.5 - 0:09)", true],
    ["START TURN", false], // no number, no time range
    ["END OF RECORDING (1:00:00 - 1:02:00)", true],
    ["END OF RECORDING", false], // a session line counts only with its time range
    ["The turn of events", false],
  ];
  it.each(turnLines)("turn boundary %j: %s", (line, expected) => expect(isTurnBoundaryLine(line)).toBe(expected));

  const labelTokens: [string, boolean][] = [
    ["follows:", true], // any plausible name before a colon, even mid-sentence
    ["COURT:", true],
    ["Note:", false],
    ["10:", false],
    ["http:", false],
    ["a.b.c:", false],
    ["word", false],
  ];
  it.each(labelTokens)("speaker-label token %j: %s", (token, expected) => expect(isSpeakerLabelToken(token)).toBe(expected));

  it("anchor tokens skip labels, and fall back to the raw tokens when all are labels", () => {
    const tokens = ["COURT:", "a", "b", "WITNESS:", "c"];
    expect(openingTokens(tokens, 2)).toEqual(["a", "b"]);
    expect(closingTokens(tokens, 2)).toEqual(["b", "c"]);
    expect(openingTokens(["COURT:", "WITNESS:"], 10)).toEqual(["COURT:", "WITNESS:"]);
    expect(openingTokens([], 10)).toEqual([]);
  });

  it("only texts of 300 spoken tokens get a closing anchor", () => {
    expect([usesClosingAnchor(299), usesClosingAnchor(300)]).toEqual([false, true]);
  });
});
