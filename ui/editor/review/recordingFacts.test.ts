import { describe, expect, it } from "vitest";
import { parseRecordingTimeFromFilename } from "../../common/recordingTime";
import { compactView, detectedStartOf, fromLocalInputValue, startFromPromptAnswer, startTimeToastVisible, toLocalInputValue } from "./recordingStart";
import { buildTelemetry, assignmentSummary } from "./telemetry";
import { bitRateText, fileSizeText, probeDurationText, sampleRateText } from "./trmFacts";

describe("recording start (tests run in Australia/Sydney)", () => {
  it.each([
    ["a cancelled prompt keeps the start", null, { kind: "keep" }],
    ["a blank answer clears it", "  ", { kind: "set", iso: null }],
    ["a date and time is local time", "2024-01-15 09:30:00", { kind: "set", iso: "2024-01-14T22:30:00.000Z" }],
    ["ISO text with a zone keeps its zone", "2024-01-15T09:30:00Z", { kind: "set", iso: "2024-01-15T09:30:00.000Z" }],
    ["anything else is invalid", "half past nine", { kind: "invalid" }],
  ])("the time readout's prompt: %s", (_, answer, expected) => {
    expect(startFromPromptAnswer(answer)).toEqual(expected);
  });

  it("a file-name time is local: shown as local input text, sent as UTC ISO", () => {
    const detected = detectedStartOf("/rec/Court1_20240115-0930_Hearing.trm");
    // 09:30 on 15 January in Sydney (summer time, +11:00) is 22:30 UTC the day before
    expect(detected).toEqual({ iso: "2024-01-14T22:30:00.000Z", label: "01/15/2024, 09:30:00" });
    expect(toLocalInputValue(detected!.iso)).toBe("2024-01-15T09:30");
    expect(fromLocalInputValue("2024-07-01T10:15")).toBe("2024-07-01T00:15:00.000Z"); // winter: +10:00
    expect(fromLocalInputValue("")).toBeNull();
    expect(fromLocalInputValue("not a date")).toBeNull();
    expect(toLocalInputValue("garbage")).toBe("");
  });

  const iso = "2024-01-14T22:30:00.000Z";
  it.each([
    [{ expanded: false, touched: false, scheduledStartAt: iso, detectedIso: iso }, "fromFilename"],
    [{ expanded: false, touched: false, scheduledStartAt: null, detectedIso: null }, "offer"], // no recognisable time in the name
    [{ expanded: false, touched: true, scheduledStartAt: iso, detectedIso: iso }, "set"],
    [{ expanded: false, touched: true, scheduledStartAt: null, detectedIso: iso }, "form"], // cleared: the form with an empty input
    [{ expanded: true, touched: false, scheduledStartAt: iso, detectedIso: iso }, "form"],
  ])("compact field %o shows %s", (state, want) => expect(compactView(state)).toBe(want));

  const parsed = parseRecordingTimeFromFilename("20240115-0930.trm");
  const at = (offsetSec: number) => new Date(parsed.timestamp!.getTime() + offsetSec * 1000).toISOString();
  it.each([
    [59, false, false, true],
    [-59, false, false, true],
    [60, false, false, false],
    [0, true, false, false], // dismissed
    [0, false, true, false], // the audio-ready panel is up
  ])("the toast with the start %i s away (dismissed %s, audio panel %s): %s", (offset, dismissed, audioReadyShown, want) =>
    expect(startTimeToastVisible({ parsedTime: parsed, scheduledStartAt: at(offset), dismissed, audioReadyShown })).toBe(want),
  );
});

describe("TRM probe facts", () => {
  it.each([
    [1023, "1023 B"],
    [1024, "1.00 KB"],
    ["5242880", "5.00 MB"],
    [3 * 1024 ** 3, "3.00 GB"],
    [undefined, "--"],
  ])("size %s reads %s", (size, want) => expect(fileSizeText(size)).toBe(want));
  it.each([
    ["3725.9", "01:02:05"],
    [59, "00:00:59"],
    ["N/A", "--:--:--"],
    [undefined, "--:--:--"],
  ])("duration %s reads %s", (duration, want) => expect(probeDurationText(duration)).toBe(want));
  it("bit rate and sample rate", () => {
    expect([bitRateText("128456"), bitRateText(undefined), sampleRateText("44100"), sampleRateText(undefined)]).toEqual(["128 kbps", "--", "44.1 kHz", "--"]);
  });
});

describe("telemetry", () => {
  it("reads an empty row as its placeholders", () => {
    const t = buildTelemetry({ id: "t", timingEventsJson: "oops", costByStageJson: "{", stepResults: "{" }, []);
    expect([t.audioTile, t.aiTotalTile, t.stepWallTile, t.telemetryRows, t.costByStage, t.spans, t.provenance]).toEqual(["—", "—", "0.0s", 0, [], [], null]);
  });

  it("tiles, spans, frames, steps and the stream from a row", () => {
    const events = [
      { kind: "timing.span", value: { name: "load", durationMs: 500 } },
      { kind: "timing.span", value: { name: "save", durationMs: 2000 } },
      { kind: "timing.frame", value: { name: "playhead", frames: 200, slowFrames: 3, p95Ms: 16.66 } },
      { kind: "timing.frame", value: { name: "idle", frames: 0, slowFrames: 0, p95Ms: 0 } },
      { kind: "recipe.stepOutcome", value: { stepId: "a", success: true } },
    ];
    const t = buildTelemetry(
      {
        id: "t",
        duration: 3725.6,
        timingEventsJson: JSON.stringify(events),
        totalAiCostUsd: 0.51234,
        costByStageJson: JSON.stringify({ "audio-to-text": 0.01234, "text-to-text": 0.5 }),
        stepResults: JSON.stringify([
          { stepId: "whisperx-transcription", stepName: "WhisperX Transcription", success: true, executionTime: 4000 },
          { stepId: "channel-based-speaker-assignment", success: false, executionTime: 1000, metadata: { speakerStrategy: "channel_rms", skipped: false, reason: "", speakerDistribution: { A: 3 } } },
        ]),
      },
      [{ speaker: "A", channel: 0 }, { speaker: "A\u200B", channel: 1 }],
    );
    expect([t.audioTile, t.aiTotalTile, t.stepWallTile, t.telemetryRows]).toEqual(["3726s", "$0.5123", "5.0s", 5]);
    expect(t.costByStage).toEqual([["audio-to-text", "$0.0123"], ["text-to-text", "$0.5000"]]);
    expect(t.spans).toEqual([{ name: "load", seconds: "0.50s", share: 0.25 }, { name: "save", seconds: "2.00s", share: 1 }]);
    expect(t.frames.map((f) => [f.slowPercent, f.p95Ms])).toEqual([["1.5", "16.7"], ["—", "0.0"]]);
    expect(t.steps.map((s) => [s.label, s.seconds, s.share, s.failed])).toEqual([
      ["WhisperX Transcription", "4.00s", 1, false],
      ["channel-based-speaker-assignment", "1.00s", 0.25, true],
    ]);
    expect(t.steps[1].summary).toBe('speakerStrategy=channel_rms · skipped=false · speakers={"A":3}');
    expect(t.timingStream).toHaveLength(4);
    expect([t.speakerCount, t.channelCount]).toEqual([1, 2]);
    expect(assignmentSummary("nope")).toBe("");
  });
});
