import { afterEach, describe, expect, it } from "vitest";
import { setInvokeBridge } from "../../client";
import { setTranscriptionStepFactory } from "../../alignment/recipeServices";
import { parseTranscriptText } from "../../alignment/textParse";
import type { RecognisedWord } from "../../alignment/types";
import { recordingBridge } from "../../testing/recordingBridge";
import { alignFromHeardPhrase, spreadTokensFromAnchor } from "./bindAlignment";

afterEach(() => {
  setInvokeBridge();
  setTranscriptionStepFactory();
});

/** Recognition that hears the given words (times relative to the cut segment). */
function hearing(words: RecognisedWord[]) {
  setTranscriptionStepFactory(() => ({ id: "test-step", name: "Test", run: async () => ({ data: words }) }));
}

const VOCABULARY =
  "apple banana cherry dolphin eagle forest guitar harbor island jungle kettle lemon mountain needle orange pepper quartz river salmon tiger umbrella violin walrus xylophone yogurt zebra anchor bridge candle desert".split(" ");
const text = parseTranscriptText(VOCABULARY.join(" "));
const timedAt = (words: string[], from = 0) => words.map((word, i) => ({ word, start: from + i * 0.4, end: from + i * 0.4 + 0.3 }));
const bridge = () => recordingBridge({ get_file_size: 100, extract_audio_segment: "/tmp/seg.wav", detect_first_speech_start: { first_speech_start: 3, scan_duration_sec: 10 } });
const heard = (tokens: string[], extra: Partial<Parameters<typeof alignFromHeardPhrase>[0]> = {}) =>
  alignFromHeardPhrase({ audioPath: "/rec/a.mp3", tokens: text.tokens, paragraphs: text.paragraphs, heardPhraseTokens: tokens, durationSec: 120, firstSpeechStart: 2, ...extra });

describe("alignFromHeardPhrase", () => {
  it("a phrase found at 80 % and matched at 70 % warns of both, confidence first", async () => {
    const calls = bridge();
    // 20 of the 25 typed words are in the text; the audio holds 14 of those 20
    hearing(timedAt(VOCABULARY.slice(0, 14)));
    const result = await heard([...VOCABULARY.slice(0, 20), "qz", "qx", "qv", "qk", "qj"]);
    expect(result.transcriptLocation.confidence).toBe(0.8);
    expect(result.openingMatch.confidence).toBe(0.7);
    expect(result.warnings).toEqual([
      "Low match confidence (70%). Review the preview before applying.",
      "Phrase match in transcript is partial (80%). Confirm the anchor is correct.",
    ]);
    expect(result.startWindow).toEqual({ startSec: 2, endSec: 47 });
    expect(calls.filter((c) => c.name === "extract_audio_segment").map((c) => [c.args.startSec, c.args.endSec])).toEqual([[2, 47]]);
    expect(result.openingMatch.anchorStartSec).toBe(2);
    expect(result.words.map((w) => w.word)).toEqual(text.tokens);
    expect(result.words[0].start).toBeCloseTo(2, 1);
  });

  it("a clean phrase gives no warnings; without a given start the detected one is used, a failed detection counts as 0", async () => {
    hearing(timedAt(VOCABULARY.slice(0, 4)));
    let calls = bridge();
    const clean = await heard(VOCABULARY.slice(0, 4), { firstSpeechStart: undefined });
    expect(clean.warnings).toEqual([]);
    expect(clean.startWindow).toEqual({ startSec: 3, endSec: 48 });
    calls = recordingBridge({ get_file_size: 100, extract_audio_segment: "/tmp/seg.wav" });
    expect((await heard(VOCABULARY.slice(0, 4), { firstSpeechStart: undefined })).startWindow).toEqual({ startSec: 0, endSec: 45 });
    expect(calls.map((c) => c.name)).toContain("detect_first_speech_start");
  });

  const failures: [string, string[], RecognisedWord[], string][] = [
    ["one typed word", ["apple"], timedAt(["apple"]), "Type at least two words you hear at the start of speech."],
    ["a phrase not in the text", ["qz", "qx", "qv"], timedAt(["apple"]), "Could not find that phrase in your transcript. Try more words or check spelling against the document."],
    ["a silent start window", ["apple", "banana"], [], "No speech detected near the start of the recording. Check the audio file."],
    ["audio that holds other words", ["apple", "banana"], timedAt(["hello", "world"]), 'Could not match what you typed to the audio. Heard: "hello world". Try more words or fix spelling.'],
  ];
  it.each(failures)("%s fails with its message", async (_why, tokens, recognised, message) => {
    bridge();
    hearing(recognised);
    await expect(heard(tokens)).rejects.toThrow(message);
  });
});

describe("spreadTokensFromAnchor", () => {
  const spoken = Array.from({ length: 200 }, (_, i) => VOCABULARY[i % VOCABULARY.length]);
  const spread = (tokens: string[], anchorStartSec: number, anchorEndSec: number | null, durationSec: number, paragraphs = text.paragraphs) =>
    spreadTokensFromAnchor({ tokens, paragraphs, anchorStartSec, anchorEndSec, durationSec });

  it("a text of speaker labels only spreads to nothing", () => {
    expect(spread(["HIS_HONOUR_:", "MR_SMITH_:"], 1, null, 60)).toEqual([]);
  });

  // the words pass the timing repair afterwards, which may move an edge by a few tens of ms
  const few = "good morning everyone please be seated".split(" ");
  const bounds: [string, string[], number, number | null, number, number, number][] = [
    // why, opening, closing, duration, lowest start, highest end
    ["no closing mark runs to the end less the pad", spoken, 10, null, 60, 10, 59.95],
    ["a closing mark past the end stops at the end", spoken, 10, 90, 60, 10, 60],
    ["a closing mark before the opening squeezes into 50 ms", few, 10, 5, 60, 10, 10.05],
    ["a duration of 0 uses the 0.1 s floor", few, 0, 5, 0, 0, 0.1],
  ];
  it.each(bounds)("%s", (_why, tokens, opening, closing, duration, low, high) => {
    const words = spread(tokens, opening, closing, duration);
    expect(words).toHaveLength(tokens.length);
    const starts = words.map((w) => w.start);
    const ends = words.map((w) => w.end);
    expect(Math.abs(Math.min(...starts) - low)).toBeLessThan(0.03);
    expect(Math.abs(Math.max(...ends) - high)).toBeLessThan(0.03);
  });

  it("speaker labels stay as short words at the previous end, each word with its paragraph's speaker", () => {
    const tokens = ["HIS_HONOUR_:", "Good", "morning.", "MR_SMITH_:", "Thank", "you."];
    const paragraphs = [
      { speaker: "HIS_HONOUR", text: "Good morning.", tokens: tokens.slice(0, 3) },
      { speaker: "MR_SMITH", text: "Thank you.", tokens: tokens.slice(3) },
    ];
    const words = spread(tokens, 4, 8, 60, paragraphs);
    expect(words.map((w) => [w.word, w.speaker, w.tokenOrigin])).toEqual([
      ["HIS_HONOUR_:", "HIS_HONOUR", "imported"],
      ["Good", "HIS_HONOUR", "imported"],
      ["morning.", "HIS_HONOUR", "imported"],
      ["MR_SMITH_:", "MR_SMITH", "imported"],
      ["Thank", "MR_SMITH", "imported"],
      ["you.", "MR_SMITH", "imported"],
    ]);
    expect(words[0].start).toBe(0);
    expect(words[3].start).toBeCloseTo(words[2].end, 6);
    expect(words[1].start).toBeGreaterThanOrEqual(4);
  });
});
