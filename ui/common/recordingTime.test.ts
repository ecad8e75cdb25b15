// File-name times are local: the test run fixes TZ (Australia/Sydney) in the Vitest settings.
import { describe, expect, it } from "vitest";
import { orderTrmPathsByRecordingTime, parseRecordingTimeFromFilename } from "./recordingTime";

describe("recording time for the chunker's order", () => {
  it("orders by time, a name without a time after both", () => {
    expect(orderTrmPathsByRecordingTime(["/r/x_20240131-0930_a.trm", "/r/none.trm", "/r/x_20240131-0915_b.trm"])).toEqual([
      "/r/x_20240131-0915_b.trm",
      "/r/x_20240131-0930_a.trm",
      "/r/none.trm",
    ]);
  });

  const cases: { name: string; minutes: number | null }[] = [
    // a 30 February in the first two patterns falls through to the third
    { name: "x_20240230-0930_2024-01-15 10-45.trm", minutes: 10 * 60 + 45 },
    // date and time of the third pattern apart by any white space
    { name: "hearing 2024-01-15\t09-30.trm", minutes: 9 * 60 + 30 },
    { name: "x_20240230-0930_.trm", minutes: null },
  ];
  it.each(cases)("$name", ({ name, minutes }) => {
    const time = parseRecordingTimeFromFilename(name);
    expect(time.detected ? time.timestamp!.getHours() * 60 + time.timestamp!.getMinutes() : null).toBe(minutes);
  });
});
