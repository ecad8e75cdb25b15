import { describe, expect, it } from "vitest";
import { BROWSER_SAMPLE_ID } from "../common/browserSampleId";
import { browserSampleChannelPeaks, browserSampleMixPeaks, browserSampleTranscript, channelLabel } from "./browserSample";

describe("browser sample", () => {
  it("six words over four channels, five seconds, four labelled channels", () => {
    const row = browserSampleTranscript();
    expect(row.id).toBe(BROWSER_SAMPLE_ID);
    expect(row.fullText).toBe("Browser sample four channels waveforms overlay");
    const words = JSON.parse(row.rawJson!);
    expect(words.map((w: { channel: number }) => w.channel)).toEqual([0, 0, 1, 1, 2, 3]);
    expect(JSON.parse(row.channelConfig!).map((c: { label: string }) => c.label)).toEqual(["Alice", "Bob", "Casey", "Dana"]);
    expect(Object.keys(JSON.parse(row.channelPeaksJson!))).toEqual(["0", "1", "2", "3"]);
    expect([row.duration, row.initialWordCount, row.finalWordCount]).toEqual([5, 6, 6]);
    // a fifth channel would be a numbered track
    expect(channelLabel(4)).toBe("Track 5");
  });

  it("synthetic peaks stay in range and the mix bounds every channel", () => {
    const channels = [0, 1, 2, 3].map(browserSampleChannelPeaks);
    const mix = browserSampleMixPeaks();
    expect(mix.bins).toBe(1500);
    for (const c of channels) {
      expect(c.max.every((v) => v >= 0.02 && v <= 1)).toBe(true);
      expect(c.min.every((v, i) => v === -c.max[i])).toBe(true);
    }
    expect(mix.max.every((v, i) => v === Math.max(...channels.map((c) => c.max[i])))).toBe(true);
    // first bin of channel 0: |sin(0)·0.35 + sin(0)·0.22 + 0.04| + 0.06
    expect(channels[0].max[0]).toBeCloseTo(0.1, 10);
  });
});
