import { afterEach, describe, expect, it } from "vitest";
import { setInvokeBridge } from "../../client";
import { setTranscriptionStepFactory } from "../../alignment/recipeServices";
import { parseTranscriptText } from "../../alignment/textParse";
import type { RecognisedWord } from "../../alignment/types";
import { recordingBridge } from "../../testing/recordingBridge";
import { alignStartEnd, asrWindows, matchPairRows, mergeFirstSpeechStart, phraseAfterEdit } from "./asrImport";

afterEach(() => {
  setInvokeBridge();
  setTranscriptionStepFactory();
});

describe("the recorded first speech start", () => {
  const at = "2026-12-15T10:00:00.000Z";
  const cases: [string, unknown, Record<string, unknown>][] = [
    [
      "a stored scan keeps its intervals, silences and method",
      JSON.stringify({ firstSpeechStart: 9, activityIntervals: [{ start: 1, end: 4, avgLevel: 0.6 }], silencePeriods: [{ start: 0, end: 1 }], scanMethod: "silero" }),
      { firstSpeechStart: 2.5, activityIntervals: [{ start: 1, end: 4, avgLevel: 0.6 }], silencePeriods: [{ start: 0, end: 1 }], scanMethod: "silero", recordingStartTime: at },
    ],
    [
      "an analysis given as an object keeps its other keys",
      { speechSegments: [{ start: 3, end: 5 }], firstSpeechText: "good morning" },
      { speechSegments: [{ start: 3, end: 5 }], firstSpeechText: "good morning", firstSpeechStart: 2.5, recordingStartTime: at },
    ],
    ["nothing stored starts empty lists", null, { activityIntervals: [], silencePeriods: [], firstSpeechStart: 2.5, recordingStartTime: at }],
    ["unreadable text starts empty lists", "{not json", { activityIntervals: [], silencePeriods: [], firstSpeechStart: 2.5, recordingStartTime: at }],
  ];
  it.each(cases)("%s", (_why, stored, expected) => {
    expect(JSON.parse(mergeFirstSpeechStart(stored, 2.5, at))).toEqual(expected);
  });

  it("the windows follow the speech start; unknown start and a duration of 0 use the recording's start and the 0.1 s floor", () => {
    expect(asrWindows(600, 12)).toEqual({ start: { startSec: 12, endSec: 57 }, end: { startSec: 554.95, endSec: 599.95 } });
    expect(asrWindows(600, null).start).toEqual({ startSec: 0, endSec: 45 });
    expect(asrWindows(0, null)).toEqual({ start: { startSec: 0, endSec: 5 }, end: { startSec: 0, endSec: 5 } });
  });
});

describe("phrase fields", () => {
  const cases: [string, string, string[]][] = [
    ["typed words become the phrase", "good  morning your honour", ["good", "morning", "your", "honour"]],
    ["a trailing space keeps the words", "good morning ", ["good", "morning"]],
    ["an emptied field keeps the old phrase", "", ["all", "rise"]],
    ["speaker labels alone keep the old phrase", "HIS_HONOUR_:", ["all", "rise"]],
  ];
  it.each(cases)("%s", (_why, typed, phrase) => {
    expect(phraseAfterEdit(typed, ["all", "rise"])).toEqual(phrase);
  });
});

describe("start/end alignment", () => {
  const text = parseTranscriptText("All rise. This court is now in session. Please be seated everyone.");
  /** Recognition hearing `words` in every window (times relative to the cut). */
  const hearing = (answer: () => RecognisedWord[]) => setTranscriptionStepFactory(() => ({ id: "t", name: "T", run: async () => ({ data: answer() }) }));
  const timed = (words: string[]) => words.map((word, i) => ({ word, start: i * 0.5, end: i * 0.5 + 0.4 }));
  const run = () =>
    alignStartEnd({
      audioPath: "/rec/a.mp3",
      tokens: text.tokens,
      paragraphs: text.paragraphs,
      openingTokens: ["All", "rise.", "This", "court"],
      startWindow: { startSec: 10, endSec: 55 },
      endWindow: { startSec: 60, endSec: 105 },
      durationSec: 120,
      matchClosing: false,
    });

  it("the opening phrase matched in the start window times the words from the window", async () => {
    const calls = recordingBridge({ get_file_size: 100, extract_audio_segment: "/tmp/seg.wav" });
    hearing(() => timed(["all", "rise", "this", "court"]));
    const result = await run();
    expect(result.openingMatch.anchorStartSec).toBe(10);
    expect(result.words.map((w) => w.word)).toEqual(text.tokens);
    // the closing switch off: only the start window is recognised
    expect(calls.filter((c) => c.name === "extract_audio_segment").map((c) => [c.args.startSec, c.args.endSec])).toEqual([[10, 55]]);
  });

  it("an opening phrase not heard says what the start window holds", async () => {
    recordingBridge({ get_file_size: 100, extract_audio_segment: "/tmp/seg.wav" });
    hearing(() => timed(["hello", "world"]));
    await expect(run()).rejects.toThrow(
      'Could not match the opening phrase to the audio in the start window. Heard: "hello world". Try fixing spelling or widening the start window.',
    );
  });

  it("when the second look fails too, the message stands alone; other failures pass unchanged", async () => {
    recordingBridge({ get_file_size: 100, extract_audio_segment: "/tmp/seg.wav" });
    let calls = 0;
    hearing(() => {
      calls += 1;
      if (calls > 1) throw new Error("speech service down");
      return timed(["hello", "world"]);
    });
    await expect(run()).rejects.toThrow(/^Could not match the opening phrase to the audio in the start window\.$/);
    hearing(() => []);
    await expect(run()).rejects.toThrow(/^No speech detected in the start window\. Widen the range or adjust the start time\.$/);
  });
});

describe("match pairs", () => {
  it("pairs read the imported token and what was heard, flag a difference ignoring case, and show no time when it is missing", () => {
    const match = {
      anchorStartSec: 1,
      anchorEndSec: 2,
      matchedTokenCount: 3,
      confidence: 1,
      asrWordStartIndex: 0,
      firstImportIndex: 0,
      lastImportIndex: 2,
      pairs: [
        { importIndex: 0, asrIndex: 0 },
        { importIndex: 1, asrIndex: 1 },
        { importIndex: 9, asrIndex: 7 },
      ],
    };
    const rows = matchPairRows(match, ["All", "rise"], [{ word: "all", start: 1, end: 1.5 }, { word: "rice" }]);
    expect(rows).toEqual([
      { imported: "All", heard: "all", time: "1.00s – 1.50s", differs: false },
      { imported: "rise", heard: "rice", time: "—", differs: true },
      { imported: "?", heard: "?", time: "—", differs: false },
    ]);
    expect(matchPairRows(null, [], [])).toEqual([]);
  });
});
