import { describe, expect, it } from "vitest";
import { createTrmProblem, describeCreatedTrm, EMPTY_SLOTS, firstMp3, type Slots } from "./trmStudioForm";

describe("TRM Studio form", () => {
  const only3: Slots = [null, null, "/c3.mp3", null];
  const problems: { what: string; slots: Slots; output: string; problem: string | null }[] = [
    // the output path is asked first
    { what: "nothing chosen", slots: EMPTY_SLOTS, output: "", problem: "Choose an output .trm path first." },
    { what: "blank output", slots: only3, output: "  ", problem: "Choose an output .trm path first." },
    { what: "no channel", slots: EMPTY_SLOTS, output: "/out.trm", problem: "Assign at least one MP3 to a channel." },
    { what: "one channel", slots: only3, output: "/out.trm", problem: null },
  ];
  it.each(problems)("$what", ({ slots, output, problem }) => {
    expect(createTrmProblem(slots, output)).toBe(problem);
  });

  it("takes the first MP3 of a choice, in any case", () => {
    expect(firstMp3(["/a.wav", "/b.MP3", "/c.mp3"])).toBe("/b.MP3");
    expect(firstMp3(["/a.wav"])).toBeNull();
    expect(firstMp3(null)).toBeNull();
  });

  it("describes the created file", () => {
    expect(describeCreatedTrm({ channels: 4, sampleRate: 48000, durationSec: 12.34 })).toBe("4 channels · 48000 Hz · 12.3s");
    expect(describeCreatedTrm({ channels: 4, sampleRate: 48000, durationSec: 2, channelLayout: "4.0" })).toBe(
      "4 channels · 48000 Hz · 2.0s · 4.0",
    );
  });
});
