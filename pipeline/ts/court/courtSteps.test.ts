import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setInvokeBridge } from "../../../ui/client";
import { createStepInput, type WordJson } from "../model/records";
import { AustralianSpellingStep, CourtFormattingStep } from "./courtSteps";

type Fields = Record<string, unknown>;
let prompts: string[];
let warnings: string[];

/** A core with these settings whose language model answers `answer(userText)` (a throw fails the run). */
function core(settings: Fields, answer: (userText: string) => string = (text) => text) {
  setInvokeBridge(async (name, args) => {
    if (name === "get_user_settings") return settings;
    if (name === "run_replicate_llm") {
      expect(args).toMatchObject({ modelVersion: null });
      prompts.push(args.userText as string);
      return { text: answer(args.userText as string), predictionId: "p" };
    }
    throw `Command ${name} not found`;
  });
}

beforeEach(() => {
  prompts = [];
  warnings = [];
  vi.spyOn(console, "warn").mockImplementation((...args: unknown[]) => void warnings.push(String(args[0])));
  vi.spyOn(console, "info").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

const w = (word: string, start: number, speaker = "SPEAKER_00"): WordJson => ({ word, start, end: start + 0.4, speaker, confidence: 0.9 });
const run = (step: { run: (input: never) => Promise<unknown> }, data: unknown) =>
  step.run(createStepInput(data, { stepId: "x" }) as never) as Promise<{ data: WordJson[]; metadata: Fields; processingLog: Fields; success: boolean }>;
const token = { replicateToken: "r8_x" };

describe("Australian spelling step", () => {
  it.each([
    ["off", { enableAustralianSpelling: false }, { enabled: false, appliedCount: 0, skipped: true }, ["color"]],
    ["on by default", {}, { enabled: true, appliedCount: 1 }, ["colour"]],
    ["on with null", { enableAustralianSpelling: null }, { enabled: true, appliedCount: 1 }, ["colour"]],
  ])("%s", async (_name, settings, meta, texts) => {
    core(settings);
    const out = await run(new AustralianSpellingStep(), [w("color", 0)]);
    expect(out.metadata.australianSpelling).toEqual(meta);
    expect(out.data.map((word) => word.word)).toEqual(texts);
    expect(out.processingLog).toMatchObject({ stepName: "Australian Spelling", inputWordCount: 1, wordLevelModified: texts[0] === "colour" });
  });
});

describe("court-formatting step", () => {
  // a hearing's opening sentence, then a 1.5 s pause before the next speaker
  const opening = "Good morning. We are on the record in the matter of Smith. Appearances please.".split(" ");
  const hearing = [...opening.map((text, i) => w(text, i * 0.5)), w("May", opening.length * 0.5 - 0.1 + 1.5, "SPEAKER_01"), w("it", opening.length * 0.5 + 1.9, "SPEAKER_01")];
  const flagged = { wordCount: opening.length, startSec: 0, endSec: (opening.length - 1) * 0.5 + 0.4 };

  it.each([
    ["switched off", { enableAustralianCourtFormatting: false, ...token }, { enabled: false, skipped: true, chunksProcessed: 0 }, 0],
    ["without a token", {}, { enabled: true, skipped: true, reason: "no_replicate_token" }, 0],
    ["formatting", token, { enabled: true, chunksProcessed: 1 }, 1],
  ])("keeps every word of the opening sentence and flags it for review when %s", async (_name, settings, meta, sent) => {
    core(settings);
    const out = await run(new CourtFormattingStep(), hearing);
    expect(out.data.map((word) => word.word)).toEqual(hearing.map((word) => word.word));
    expect(out.metadata.courtFormatting).toMatchObject({ ...meta, leadingOrphanWordsTrimmed: 0, leadingFragmentReview: flagged });
    expect(out.processingLog).toMatchObject({ inputWordCount: hearing.length, outputWordCount: hearing.length, wordLevelModified: false });
    expect(prompts).toHaveLength(sent);
  });

  it("sends the chunks last to first, keeping earlier indices valid when a later chunk grows", async () => {
    const words = Array.from({ length: 91 }, (_, i) => w("x".repeat(87), i, i % 2 === 0 ? "SPEAKER_00" : "SPEAKER_01"));
    core(token, (text) => (text.startsWith("SPEAKER_00") && prompts.length === 1 ? `${text} added` : text));
    const out = await run(new CourtFormattingStep(), words);
    expect(prompts.map((text) => text.split("\n").length)).toEqual([11, 40, 40]);
    expect(out.data.filter((word) => word.word === "added")).toHaveLength(1);
    expect(out.data.filter((word) => word.word !== "\u200B").slice(0, 80).map((word) => [word.word, word.start])).toEqual(words.slice(0, 80).map((word) => [word.word, word.start]));
    expect(out.metadata.courtFormatting).toMatchObject({ chunkCount: 3, chunksProcessed: 3, inputSpeakerCount: 2, outputSpeakerCount: 2 });
    expect(out.processingLog).toMatchObject({ wordLevelModified: true });
  });

  it.each([
    ["an unchanged answer counts but changes nothing", () => "SPEAKER_00: Good morning", { chunksProcessed: 1 }, false],
    ["a label-only change is not taken over", () => "HIS HONOUR: Good morning", { chunksProcessed: 1 }, false],
    ["an empty answer is skipped uncounted", () => "Here is the cleaned transcript:", { chunksProcessed: 0 }, false],
    ["a failed call loses only its chunk", () => { throw "HTTP error creating prediction: 500"; }, { chunksProcessed: 0 }, false],
    ["a correction is spliced", () => "SPEAKER_00: Good morning.", { chunksProcessed: 1 }, true],
  ])("%s", async (_name, answer, meta, modified) => {
    core(token, answer);
    const out = await run(new CourtFormattingStep(), [w("Good", 0), w("morning", 0.5)]);
    expect(out.success).toBe(true);
    expect(out.metadata.courtFormatting).toMatchObject(meta);
    expect(out.processingLog).toMatchObject({ wordLevelModified: modified });
    expect(out.data.map((word) => word.start)).toEqual([0, 0.5]);
  });

  it.each([
    ["an identical answer", "SPEAKER_00: Good morning\nSPEAKER_01: Yes Your Honour"],
    ["a label-only change", "HIS HONOUR: Good morning\nSPEAKER_01: Yes Your Honour"],
  ])("%s on two lines replaces no word: its break token is no change", async (_name, answer) => {
    const words = [w("Good", 0), w("morning", 0.5), w("Yes", 1.5, "SPEAKER_01"), w("Your", 2, "SPEAKER_01"), w("Honour", 2.5, "SPEAKER_01")];
    core(token, () => answer);
    const out = await run(new CourtFormattingStep(), words);
    expect(out.data).toEqual(words);
    expect(out.metadata.courtFormatting).toMatchObject({ chunksProcessed: 1 });
    expect(out.processingLog).toMatchObject({ wordLevelModified: false });
  });

  it.each([
    ["collapse", [w("Sit", 0, "SPEAKER_00"), w("Thanks", 1, "SPEAKER_01")], "HIS HONOUR: Sit\nHIS HONOUR: Thanks", "chunksRejectedForSpeakerCollapse", "collapsed distinct speakers"],
    ["over-split", [w("a", 0), w("b", 1), w("c", 2)], "HIS HONOUR: a\nHER HONOUR: b\nHIS HONOR: c", "chunksRejectedForSpeakerOverSplit", "over-split single-source speakers"],
  ])("counts a %s rejection and keeps the words", async (_name, words, answer, counter, warning) => {
    core(token, () => answer);
    const out = await run(new CourtFormattingStep(), words);
    expect(out.data).toEqual(words);
    expect(out.metadata.courtFormatting).toMatchObject({ [counter]: 1, chunksProcessed: 0 });
    expect(warnings.some((text) => text.startsWith("[Court Formatting] chunk 0 rejected: formatted output") && text.includes(warning))).toBe(true);
  });
});
