import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { type InvokeArgs, setInvokeBridge } from "../../client";
import { setTranscriptionStepFactory } from "../../alignment/recipeServices";
import type { RecognisedWord } from "../../alignment/types";
import { recordingBridge } from "../../testing/recordingBridge";
import { driftBannerText } from "../audio/alignmentDrift";
import type { EditorWord } from "../document/words";
import { buildDriftProbe, detectAlignmentDrift, detectAlignmentDriftOnce, driftCheckWanted, storedOpeningAnchors } from "./alignmentDriftCheck";

afterEach(() => {
  setInvokeBridge();
  setTranscriptionStepFactory();
});

const w = (word: string, start: number, extra: Partial<EditorWord> = {}): EditorWord => ({ word, start, end: start + 0.3, punctuation: "", isFiller: false, isCorrected: false, ...extra });
const OPENING = "good morning your honour my name is smith and i appear".split(" ");

/** Words of the text, one every 0.5 s from `from`. */
const spokenFrom = (texts: readonly string[], from: number, extra: Partial<EditorWord> = {}) => texts.map((t, i) => w(t, from + i * 0.5, extra));

/**
 * Recognition over the fake bridge: `heard(file, start, end)` answers the words of a window on the
 * file's time line; the windows asked for are recorded.
 */
function audio(heard: (file: string, start: number, end: number) => RecognisedWord[], firstSpeechStart: number | Error = 0) {
  const calls = recordingBridge({
    extract_audio_segment: (args: InvokeArgs) => JSON.stringify([args.filePath, args.startSec, args.endSec]),
    get_file_size: 1024,
    detect_first_speech_start: () => (firstSpeechStart instanceof Error ? Promise.reject(firstSpeechStart.message) : { first_speech_start: firstSpeechStart, scan_duration_sec: 60 }),
  });
  setTranscriptionStepFactory(() => ({
    id: "test-step",
    name: "Test",
    run: async (input) => {
      const [file, start, end] = JSON.parse((input.data as { filePath: string }).filePath) as [string, number, number];
      return { data: heard(file, start, end).map((x) => ({ ...x, start: (x.start ?? 0) - start, end: (x.end ?? 0) - start })) };
    },
  }));
  return () => calls.filter((c) => c.name === "extract_audio_segment").map((c) => [c.args.filePath, c.args.startSec, c.args.endSec]);
}

/** The opening phrase heard from `at` seconds on. */
const openingHeardAt = (at: number) => () => OPENING.map((word, i) => ({ word, start: at + i * 0.5, end: at + i * 0.5 + 0.3 }));

describe("the opening and closing phrase", () => {
  it.each([
    [1.26, true, "Opening anchor may be 1.3s off."],
    [0.3, false, undefined],
  ])("heard %s s after the stored words: drift %s", async (offset, hasDrift, lead) => {
    audio(openingHeardAt(2 + offset), 1.5);
    const drift = await detectAlignmentDrift({ audioPath: "/rec/mix.mp3", words: spokenFrom(OPENING, 2), durationSec: 60 });
    expect(drift.hasDrift).toBe(hasDrift);
    expect(drift.openingDeltaSec).toBeCloseTo(offset, 5);
    if (lead) expect(driftBannerText(drift)).toBe(`${lead} Re-align now to snap text to the audio, or dismiss to proofread manually.`);
  });

  it.each([
    [299, [], 1],
    [300, OPENING.slice(0, 10), 2],
  ])("%s spoken words: closing tokens %j, %s window(s) recognised", async (count, closing, windows) => {
    const texts = Array.from({ length: count }, (_, i) => OPENING[i % OPENING.length]);
    const words = spokenFrom(texts, 0);
    const probe = buildDriftProbe(words, 300);
    expect(probe.closingTokens).toEqual(closing.length ? texts.slice(-10) : []);
    const asked = audio((_f, start) => OPENING.map((word, i) => ({ word, start: start + i * 0.5, end: start + i * 0.5 + 0.3 })));
    await detectAlignmentDrift({ audioPath: "/rec/mix.mp3", words, durationSec: 300 });
    expect(asked()).toHaveLength(windows);
  });

  it.each([
    ["the opening is not heard", () => [{ word: "unrelated", start: 1, end: 2 }], 0, "Opening phrase did not match audio."],
    ["the first word starts 1.5 s before speech", openingHeardAt(2), 3.5, "First word starts before detected speech."],
  ])("%s", async (_why, heard, speechStart, reason) => {
    audio(heard, speechStart);
    const drift = await detectAlignmentDrift({ audioPath: "/rec/mix.mp3", words: spokenFrom(OPENING, 2), durationSec: 60 });
    expect(drift).toMatchObject({ hasDrift: true, reason });
  });

  it("a failing recognition or speech detection reports no drift", async () => {
    audio(() => {
      throw new Error("recogniser down");
    }, new Error("no vad"));
    expect((await detectAlignmentDrift({ audioPath: "/rec/mix.mp3", words: spokenFrom(OPENING, 2), durationSec: 60 })).hasDrift).toBe(false);
  });
});

describe("stored opening anchors come first", () => {
  const words = [...spokenFrom(OPENING.slice(0, 4), 5, { channel: 1 }), ...spokenFrom(OPENING.slice(4), 10, { channel: 0 })];

  it("a channel anchor is heard in the channel's file around its stored times and compared with its first word", async () => {
    const asked = audio((file, start) => (file === "/rec/ch1.wav" ? OPENING.slice(0, 4).map((word, i) => ({ word, start: start + 3 + i * 0.5, end: start + 3.3 + i * 0.5 })) : []));
    const anchors = [{ channelIndex: 1, phrase: "good morning your honour", startSec: 5, endSec: 6.8, wordIndices: [0, 1, 2, 3] }];
    const drift = await detectAlignmentDrift({ audioPath: "/rec/mix.mp3", words, durationSec: 60, storedAnchors: anchors, channelPaths: ["/rec/ch0.wav", "/rec/ch1.wav"] });
    expect(asked()[0]).toEqual(["/rec/ch1.wav", 3, 8.8]);
    // heard at 3 + 3 = 6 s, stored at 5 s
    expect(drift).toMatchObject({ hasDrift: true, openingDeltaSec: 1, reason: "Channel 2 anchor is 1.0s off." });
    expect(drift.tokens).toHaveLength(words.length);
  });

  it("an anchor of one spoken word is skipped, and with every anchor skipped the opening check runs", async () => {
    const asked = audio(openingHeardAt(5), 5);
    const anchors = [{ channelIndex: null, phrase: "JUDGE: Morning", startSec: 5, endSec: 6 }];
    const drift = await detectAlignmentDrift({ audioPath: "/rec/mix.mp3", words: spokenFrom(OPENING, 5), durationSec: 60, storedAnchors: anchors });
    expect(drift.hasDrift).toBe(false);
    // only the opening window, from the detected speech start
    expect(asked()).toEqual([["/rec/mix.mp3", 5, 50]]);
  });

  it("the notes' anchors are read with their channel, phrase, times and word indices", () => {
    const notes = JSON.stringify({ openingAnchors: { confirmedAt: "x", anchors: [{ channelIndex: 0, phrase: "good morning", startSec: 1, endSec: 2, wordIndices: [0, 1] }, { phrase: 3 }] } });
    expect(storedOpeningAnchors(notes)).toEqual([{ channelIndex: 0, phrase: "good morning", startSec: 1, endSec: 2, wordIndices: [0, 1] }]);
    expect(storedOpeningAnchors("not json")).toEqual([]);
  });
});

describe("whether the page checks", () => {
  const qa = (score: number) => JSON.stringify([{ stepId: "word-timing-qa", metadata: { timingQaScore: 40 } }, { stepId: "word-timing-qa", metadata: { timingQaScore: score } }]);
  it.each([
    [{ status: "COMPLETED", stepResults: qa(95) }, false, false, "the last timing QA scored 95"],
    [{ status: "COMPLETED", stepResults: qa(94.9) }, false, true, "the last timing QA scored 94.9"],
    [{ status: "COMPLETED", stepResults: null }, false, true, "no timing QA"],
    [{ status: "processing", stepResults: null }, false, false, "work still runs"],
    [{ status: "AUDIO_ONLY", stepResults: null }, false, false, "no words yet"],
    [{ status: "COMPLETED", stepResults: null }, true, false, "dismissed in this session"],
  ])("%o dismissed %s → %s (%s)", (row, dismissed, wanted, _why) => expect(driftCheckWanted({ row, dismissed })).toBe(wanted));
});

describe("one check per transcript", () => {
  const input = { audioPath: "/rec/mix.mp3", words: spokenFrom(OPENING, 2), durationSec: 60 };
  const reopen = () => detectAlignmentDriftOnce("t1", input);
  beforeEach(() => {
    const kept = new Map<string, string>();
    vi.stubGlobal("localStorage", { getItem: (k: string) => kept.get(k) ?? null, setItem: (k: string, v: string) => void kept.set(k, v) });
  });
  afterEach(() => vi.unstubAllGlobals());

  it("a reopen with the same words and audio sends no audio again and shows the kept answer", async () => {
    const asked = audio(openingHeardAt(3.26), 1.5);
    const first = await reopen();
    const second = await reopen();
    expect(asked()).toHaveLength(1);
    expect([first.hasDrift, second.hasDrift, driftBannerText(second)]).toEqual([true, true, driftBannerText(first)]);
    expect(second.startWindow).toEqual(first.startWindow);
  });

  it.each([
    ["a word retimed at the opening", { words: input.words.map((x, i) => (i === 0 ? { ...x, start: 2.1 } : x)) }],
    ["another recording", { audioPath: "/rec/other.mp3" }],
    ["an anchor confirmed since", { storedAnchors: [{ channelIndex: null, phrase: "good morning your", startSec: 2, endSec: 3.3, wordIndices: [0, 1, 2] }] }],
  ])("%s is checked again", async (_why, change) => {
    const asked = audio(openingHeardAt(2), 1.5);
    await reopen();
    await detectAlignmentDriftOnce("t1", { ...input, ...change });
    expect(asked().length).toBeGreaterThan(1);
  });

  it("an answer from failed recognition is not kept: the next open asks again", async () => {
    const asked = audio(() => {
      throw new Error("recogniser down");
    }, 1.5);
    await reopen();
    await reopen();
    expect(asked()).toHaveLength(2);
  });
});
