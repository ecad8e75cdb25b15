import { describe, expect, it } from "vitest";
import { driftBannerText } from "./alignmentDrift";

describe("alignment drift sentence", () => {
  it.each([
    [{ openingDeltaSec: 1.26, reason: "ignored" }, "Opening anchor may be 1.3s off."],
    [{ reason: "Anchor moved after edits." }, "Anchor moved after edits."],
    [{}, "Word timings may be out of sync with audio."],
  ])("%o", (drift, lead) => expect(driftBannerText(drift)).toBe(`${lead} Re-align now to snap text to the audio, or dismiss to proofread manually.`));
});
