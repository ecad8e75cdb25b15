import { describe, expect, it } from "vitest";
import { speakerSourceLabel, timingFlags, timingFlagsText, timingQaLine, timingSourceLabel, wordTimingCardInput, wordTimingRow, type TimingFlag } from "./wordTiming";

const word = (start: number, end: number, extra: Record<string, unknown> = {}) => ({ word: "w", start, end, ...extra });

describe("timing flags", () => {
  const cases: [string, ReturnType<typeof word>, { end: number } | undefined, TimingFlag[]][] = [
    ["30 ms is very short", word(1.0, 1.03), undefined, ["short"]],
    ["2.6 s is very long", word(1.0, 3.6), undefined, ["long"]],
    ["end equal to start is invalid, not also short", word(2, 2), undefined, ["bad_span"]],
    ["a missing end is invalid", word(2, Number.NaN), undefined, ["bad_span"]],
    // 0 − 0.03 and 0 − 0.02 are exact in binary, so the comparison is not blurred by rounding
    ["starting 0.03 s before the previous end overlaps", word(0, 0.5), { end: 0.03 }, ["overlap"]],
    ["0.02 s does not", word(0, 0.5), { end: 0.02 }, []],
    ["low confidence comes last", word(1, 1.02, { confidence: 0.39 }), { end: 1.5 }, ["short", "overlap", "low_conf"]],
    ["confidence 0.4 is not low", word(1, 1.5, { confidence: 0.4 }), undefined, []],
  ];
  it.each(cases)("%s", (_name, w, previous, want) => expect(timingFlags(w, previous)).toEqual(want));
  it("texts are joined by '; ', none reads 'none'", () => {
    expect(timingFlagsText(["short", "overlap"])).toBe("very short duration; overlap with previous word (timings)");
    expect(timingFlagsText([])).toBe("none");
  });
});

describe("speaker and timing sources", () => {
  it.each([
    ["SPEAKER_01", "", "WhisperX diarization"],
    ["speaker_7\u200B", "Crown", "WhisperX diarization"],
    ["CHANNEL_2", "", "Channel volume (RMS)"],
    ["Crown", "Crown", "Channel label"],
    ["Judge", "Crown", "Manual / edited"],
    ["Unknown", "", "Unknown"],
    ["", "", "Unknown"],
  ])("stored %j with channel label %j is %s", (stored, label, want) => expect(speakerSourceLabel(stored, label)).toBe(want));
  it.each([
    ["whisperx", "WhisperX"],
    ["llm", "LLM"],
    ["aligned", "Aligned"],
    ["imported", "Imported"],
    ["user", "You"],
    [undefined, "Unknown"],
    ["other", "Unknown"],
  ])("origin %s is %s", (origin, want) => expect(timingSourceLabel(origin)).toBe(want));
});

describe("card rows", () => {
  it("a diarization speaker on a labelled channel shows the label, the stored speaker and its source", () => {
    const row = wordTimingRow(word(1, 2, { speaker: "SPEAKER_01", channel: 1, tokenOrigin: "whisperx" }), { channelLabels: { 1: "Crown" } });
    expect(row).toMatchObject({
      displaySpeaker: "Crown",
      storedSpeaker: "SPEAKER_01",
      channelLine: "Ch 2 · Crown",
      speakerSourceLabel: "WhisperX diarization",
      timingSource: "WhisperX",
    });
  });

  it("a real name is shown as stored, with no stored line; the detail lists the pipeline facts", () => {
    const row = wordTimingRow(word(1, 2, { speaker: "Judge", tokenOrigin: "llm" }), {
      pipelineDiagnostics: { distinctSpeakers: 1, distinctChannels: 0, speakerSample: [], channelSample: [], channelSpeakerMismatch: false, assignmentSkipped: false, assignmentStrategy: "single_active_channel", activeChannelCount: 1, distinctDiarizationSpeakers: 2 },
    });
    expect(row.displaySpeaker).toBe("Judge");
    expect(row.storedSpeaker).toBeUndefined();
    expect(row.channelLine).toBe("—");
    expect(row.speakerSourceDetail).toBe(
      "TRM strategy: single active channel · 1 active channel · 2 WhisperX diarization speakers · word text/timings may have been LLM-reformatted; speaker inherited from source span",
    );
  });

  it("an RMS speaker names the dominant channel at the word's midpoint and a mismatch", () => {
    const series = [
      { ch: 0, rms: [0.9, 0.1] },
      { ch: 1, rms: [0.1, 0.9] },
    ];
    const row = wordTimingRow(word(1, 2, { speaker: "CHANNEL_1", channel: 1 }), { channelVolumeSeries: series, volumeHintDurationSec: 10 });
    expect(row.speakerSourceDetail).toBe("dominant Ch 1 at 1.500s · word.channel is Ch 2 (RMS mismatch at midpoint)");
  });

  const words = [word(0, 1, { word: "one" }), word(1, 2, { word: "two", confidence: 0.95 }), word(3, 4, { word: "three" })];
  it("the playhead in a gap: no playhead row and no tooltip, the last click still shows, neighbours around the time", () => {
    const input = wordTimingCardInput(words, 2.5, { word: "one", start: 0, end: 1 }, {});
    expect(input.activeRow).toBeNull();
    expect(input.tooltip).toBeNull();
    expect(input.clickRow?.word).toBe("one");
    expect([input.prevWordStart, input.nextWordStart]).toEqual([1, 3]);
  });

  it("the tooltip of the playhead word", () => {
    const input = wordTimingCardInput(words, 1.5, null, {});
    expect(input.tooltip?.split("\n").slice(0, 5)).toEqual([
      "Word: two",
      "Duration: 1.000s",
      "Gap after previous: 0.000s",
      "ASR confidence: 95% (from JSON; low values often co-occur with shaky timings)",
      "Flags: none",
    ]);
    expect(input.tooltip?.endsWith("not the text token itself. · Strict interval (matches red dot). Transcript highlight uses grace+sticky.")).toBe(true);
    expect(wordTimingCardInput(words, 3.5, null, {}).tooltip).toContain("Gap after previous: 1.000s (long silence between ASR tokens)");
    expect(wordTimingCardInput(words, 0.5, null, {}).tooltip).toContain("Gap after previous word: (first in this segment)");
  });

  it("a click that matches no word keeps its own text and has no timing source", () => {
    const row = wordTimingCardInput(words, 0.5, { word: "zwei", start: 1, end: 2 }, {}).clickRow;
    expect([row?.word, row?.timingSource, row?.displaySpeaker]).toEqual(["zwei", "Unknown", "—"]);
  });

  it("the timing QA line: score with one decimal, the first issue's severity and every kind", () => {
    expect(timingQaLine([], undefined)).toBeNull();
    expect(timingQaLine([], 97.25)).toEqual({ score: "97.3% ok" });
    expect(timingQaLine([{ severity: "high", kind: "overlap" }, { severity: "low", kind: "short" }, { kind: "overlap" }], undefined)).toEqual({ score: "—", issue: "High: overlap, short" });
  });
});
