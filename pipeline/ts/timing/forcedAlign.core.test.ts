// The repair of a span on a court recording's mono mix, on the real core: the aligner's audio is
// cut by the core as the request says, and what it is sent must hold the span's speech.
import { expect, it } from "vitest";
import { computeChannelRmsBins, deleteFile, extractAudioSegment } from "../../../ui/client";
import { describeWithCore, fixture, useCoreBridge } from "../../../ui/testing/coreBridge";
import type { WordJson } from "../model/records";
import type { InvokeAlign } from "./aligner";
import { runForcedAlignOnSpans } from "./forcedAlign";

describeWithCore("forced alignment of a span on the mono mix", () => {
  useCoreBridge();

  it("a span whose channel is not the loudest is sent on the mix as a whole, and the aligner hears it", async () => {
    const heard: number[] = [];
    // an aligner that times the words only when the audio it gets is not silence
    const invokeAlign: InvokeAlign = async (request) => {
      const cut = await extractAudioSegment(request.audioPath, request.startSec, request.endSec, request.channelIndex ?? null);
      const levels = await computeChannelRmsBins(cut, 50);
      await deleteFile(cut);
      const loudest = Math.max(0, ...(levels.rms ?? []).map(Number).filter(Number.isFinite));
      heard.push(loudest);
      if (!(loudest > 0.01)) throw new Error("the aligner was sent silence");
      return request.words.map((_, i) => ({ start: 0.2 + i * 0.3, end: 0.45 + i * 0.3 }));
    };
    const words: WordJson[] = [
      { word: "good", start: 0.8, end: 1.1, channel: 2 },
      { word: "morning", start: 1.2, end: 1.6, channel: 2 },
    ];
    // channel 0 is the loudest everywhere: channel 2, the words' own, counts as inactive
    const channelVolumeData = [0, 1, 2].map((ch) => ({ ch, rms: Array.from({ length: 10 }, () => (ch === 0 ? 0.4 : 0.01)) }));
    const ctx = { allMixPath: fixture("speech.wav"), channelPaths: ["/rec/ch0.wav", "/rec/ch1.wav", "/rec/ch2.wav"], channelVolumeData, overtalkRegions: [], totalDurationSec: 3 };
    const span = { startIdx: 0, endIdx: 1, startSec: 0.8, endSec: 1.6, maxSeverity: "high" as const, kinds: ["assigned_channel_inactive"] };
    const out = await runForcedAlignOnSpans({ words, spans: [span], ctx, minSeverity: "medium", maxSpans: 40, invokeAlign, goldenSkipForcedAlign: false });
    expect(out.spanResults).toEqual([{ startIdx: 0, endIdx: 1, method: "forced_align", success: true }]);
    expect(heard).toHaveLength(1);
  });
});
