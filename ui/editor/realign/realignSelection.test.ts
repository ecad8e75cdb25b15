import { afterEach, describe, expect, it } from "vitest";
import { setInvokeBridge } from "../../client";
import { setTranscriptionStepFactory } from "../../alignment/recipeServices";
import type { RecognisedWord } from "../../alignment/types";
import { recordingBridge } from "../../testing/recordingBridge";
import type { EditorWord } from "../document/words";
import { carryRetimedWords, mergeAnchoredTimes, realignSelectionToPlayhead, realignWindow } from "./realignSelection";

afterEach(() => {
  setInvokeBridge();
  setTranscriptionStepFactory();
});

const w = (word: string, start: number, extra: Partial<EditorWord> = {}): EditorWord => ({ word, start, end: start + 0.3, punctuation: "", isFiller: false, isCorrected: false, ...extra });

/** Recognition that hears these words, times relative to the cut window; records the windows asked for. */
function hearing(words: RecognisedWord[]) {
  const calls = recordingBridge({ extract_audio_segment: "/tmp/seg.wav", get_file_size: 1024 });
  setTranscriptionStepFactory(() => ({ id: "test-step", name: "Test", run: async () => ({ data: words }) }));
  return () => calls.filter((c) => c.name === "extract_audio_segment").map((c) => [c.args.startSec, c.args.endSec]);
}

describe("the audio window around the playhead", () => {
  it.each([
    [0, 60, 10, { startSec: 0, endSec: 20 }, "16.5 s of span is raised to the 20 s floor"],
    [10, 40, 100, { startSec: 6, endSec: 40 }, "a 55 s span is capped and cut at the recording's end"],
    [30, 31, 4, { startSec: 26, endSec: 31 }, "near the end of a short recording"],
    [-3, 60, 2, { startSec: 0, endSec: 20 }, "a playhead before 0 counts as 0"],
  ])("playhead %s s of %s s with %s words", (playhead, duration, count, window) => expect(realignWindow(playhead, duration, count)).toEqual(window));
});

describe("realignSelectionToPlayhead refuses", () => {
  const base = { playheadSec: 0, audioPath: "/rec/a.mp3", durationSec: 60 };
  it.each([
    [[], 0, 0, "No words to realign."],
    [[w("THE COURT:", 0), w("morning", 1)], 0, 1, "Select at least two spoken words (speaker labels are ignored)."],
    [[w("a", 0), w("b", 1)], 5, 7, "Select at least one word in the transcript."],
  ])("%#", async (words, from, to, message) => {
    await expect(realignSelectionToPlayhead({ ...base, words, globalStartIndex: from, globalEndIndex: to })).rejects.toThrow(message);
  });

  it("without speech in the window, and with speech that does not match", async () => {
    hearing([]);
    const words = [w("good", 1), w("morning", 1.5)];
    await expect(realignSelectionToPlayhead({ ...base, words, globalStartIndex: 0, globalEndIndex: 1 })).rejects.toThrow(
      "No speech detected around the playhead. Try pausing on the phrase and widening the audio window.",
    );
    hearing([{ word: "completely", start: 1, end: 1.5 }, { word: "different", start: 1.6, end: 2 }]);
    await expect(realignSelectionToPlayhead({ ...base, playheadSec: 12.34, words, globalStartIndex: 0, globalEndIndex: 1 })).rejects.toThrow(
      'Could not match the selected text to audio at 12.3s. Heard: "completely different". Try selecting more words or fixing spelling.',
    );
  });
});

describe("realigning a selection", () => {
  it("the selection takes the heard times and nothing else moves; fields and user origins stay", async () => {
    const windows = hearing([
      { word: "good", start: 4, end: 4.4 },
      { word: "morning", start: 4.5, end: 5 },
      { word: "all", start: 5.1, end: 5.4 },
    ]);
    const words = [w("before", 1, { speaker: "A", confirmed: true }), w("good", 20, { speaker: "B", tokenOrigin: "user", channel: 1 }), w("morning", 21, { speaker: "B" }), w("all", 22, { speaker: "B" }), w("after", 23, { speaker: "B" })];
    const result = await realignSelectionToPlayhead({ words, globalStartIndex: 1, globalEndIndex: 3, playheadSec: 10, audioPath: "/rec/a.mp3", durationSec: 60 });
    expect(windows()).toEqual([[6, 30]]);
    expect(result.window).toEqual({ startSec: 6, endSec: 30 });
    expect(result.match.confidence).toBe(1);
    expect(result.warnings).toEqual([]);
    const [before, good, morning, , after] = result.words;
    // heard 4–4.4 s into the window that starts at 6 s (the timing repair smooths by milliseconds)
    expect(good.start).toBeCloseTo(10, 1);
    expect(good.end).toBeCloseTo(10.4, 1);
    expect(morning.start).toBeCloseTo(10.5, 1);
    expect(good).toMatchObject({ word: "good", speaker: "B", channel: 1, tokenOrigin: "user" });
    expect(morning.tokenOrigin).toBe("whisperx");
    // the words around the selection keep their times and everything else
    expect(before).toEqual(words[0]);
    expect(after).toEqual(words[4]);
  });

  it("a match of half the selection warns of its low confidence", async () => {
    hearing([{ word: "good", start: 1, end: 1.4 }, { word: "morning", start: 1.5, end: 2 }]);
    const words = [w("good", 0), w("morning", 0.5), w("your", 1), w("honour", 1.5)];
    const result = await realignSelectionToPlayhead({ words, globalStartIndex: 0, globalEndIndex: 3, playheadSec: 0, audioPath: "/rec/a.mp3", durationSec: 60 });
    expect(result.warnings).toEqual(["Low match confidence (50%). Review the preview before applying."]);
  });
});

describe("merging anchored times by index", () => {
  it.each([
    [undefined, "whisperx", "whisperx", "a heard word becomes the recogniser's"],
    ["user", "whisperx", "user", "a typed word keeps its origin and takes the new times"],
    ["imported", "imported", "imported", "a spread word keeps its own"],
  ] as const)("own %s, anchored %s → %s", (own, anchoredOrigin, expected, _why) => {
    const [merged, untouched] = mergeAnchoredTimes([w("x", 1, { tokenOrigin: own }), w("y", 2)], [{ start: 7, end: 7.5, tokenOrigin: anchoredOrigin }]);
    expect(merged).toMatchObject({ word: "x", start: 7, end: 7.5 });
    expect(merged.tokenOrigin).toBe(expected);
    expect(untouched).toEqual(w("y", 2));
  });
});

describe("new times computed earlier, applied after edits", () => {
  it("join the current words by identity; a word typed, edited or moved since keeps its own", () => {
    const base = [w("Good", 1), w("morning", 2), w("my", 3), w("lord", 4)];
    const retimed = base.map((x, i) => ({ ...x, start: 10 + i, end: 10.5 + i, tokenOrigin: "whisperx" as const }));
    // since the preview: "morning" retyped, a word inserted before "my", "lord" dragged later
    const current = [base[0], { ...base[1], word: "evening", tokenOrigin: "user" as const }, w("dear", 2.5), base[2], { ...base[3], start: 4.2, end: 4.6 }];
    const applied = carryRetimedWords(base, retimed, current);
    expect(applied.map((x) => [x.word, x.start])).toEqual([
      ["Good", 10],
      ["evening", 2],
      ["dear", 2.5],
      ["my", 12],
      ["lord", 4.2],
    ]);
    expect(applied[0].tokenOrigin).toBe("whisperx");
    // nothing edited since: the preview as it is
    expect(carryRetimedWords(base, retimed, base)).toEqual(retimed);
  });
});
