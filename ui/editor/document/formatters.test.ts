import { describe, expect, it } from "vitest";
import {
  formatClock,
  formatClockMs,
  formatDurationWords,
  formatMinSec,
  formatPlayTime,
  formatRangePrecise,
  formatSecondsPrecise,
  formatShortDuration,
  formatWallClockOrElapsed,
  parseTimestampMs,
  shortFileLabel,
} from "./formatters";

describe("time formatters", () => {
  const cases: [string, () => string | number | undefined, string | number | undefined][] = [
    ["clock with ms", () => formatClockMs(3723.4567), "01:02:03.456"],
    ["clock with ms, invalid", () => formatClockMs(-1), "00:00:00.000"],
    ["clock with ms, 0.001 is not lost to float error", () => formatClockMs(0.001), "00:00:00.001"],
    ["clock", () => formatClock(59.9), "00:00:59"],
    ["clock, invalid", () => formatClock(Number.NaN), "00:00:00"],
    ["play time under an hour", () => formatPlayTime(65.5), "1:05"],
    ["play time in a long recording", () => formatPlayTime(65, { totalDurationSec: 3600 }), "0:01:05"],
    ["play time over an hour", () => formatPlayTime(3725), "1:02:05"],
    ["play time, invalid", () => formatPlayTime(Number.POSITIVE_INFINITY), "0:00"],
    ["duration words with hours", () => formatDurationWords(2 * 3600 + 5 * 60 + 9), "2 Hrs 5 Mins"],
    ["duration words, one hour", () => formatDurationWords(3600), "1 Hr"],
    ["duration words, minutes and seconds", () => formatDurationWords(184), "3 Mins 4 Secs"],
    ["duration words, whole minute", () => formatDurationWords(60), "1 Min"],
    ["duration words, seconds alone", () => formatDurationWords(7), "7 Secs"],
    ["duration words, zero", () => formatDurationWords(0), "0 Secs"],
    ["duration words, invalid", () => formatDurationWords(-3), "Unknown"],
    ["elapsed under an hour", () => formatWallClockOrElapsed(65.25), "01:05.250"],
    ["elapsed over an hour", () => formatWallClockOrElapsed(3665.25), "01:01:05.250"],
    ["short duration", () => formatShortDuration(12.54), "12.5s"],
    ["short duration in minutes", () => formatShortDuration(65.7), "1m 5s"],
    ["precise seconds", () => formatSecondsPrecise(5.256), "5.26s"],
    ["precise minutes", () => formatSecondsPrecise(65.25), "1:05.25"],
    ["precise range", () => formatRangePrecise(1, 65.25), "1.00s – 1:05.25"],
    ["minutes and seconds", () => formatMinSec(605.9), "10:05"],
    ["file label", () => shortFileLabel("/a/b/Hearing 12.mp3"), "Hearing 12"],
    ["file label, Windows path, cut", () => shortFileLabel("C:\\x\\abcdefghijklmnopqrstuvwxyz.trm"), "abcdefghijklmnopqrstuvw…"],
    ["timestamp", () => parseTimestampMs("2026-01-02T03:04:05.000Z"), Date.UTC(2026, 0, 2, 3, 4, 5)],
    ["timestamp, blank", () => parseTimestampMs("  "), undefined],
    ["timestamp, unparsable", () => parseTimestampMs("soon"), undefined],
  ];
  it.each(cases)("%s", (_, got, want) => expect(got()).toBe(want));

  it("wall clock from a scheduled start, in local time", () => {
    const start = new Date(2026, 0, 2, 9, 30, 0).getTime();
    expect(formatWallClockOrElapsed(61.5, start)).toBe("09:31:01.500");
  });
});
