import { describe, expect, it } from "vitest";
import type { WaveformPeaksDto } from "../../client";
import {
  type ChannelListEntry,
  type ChannelPeakState,
  channelPeakRequests,
  compositeChannelLayers,
  createChannelPeakLoader,
  isMultichannelRecording,
  storedChannelPeaks,
} from "./channelPeakLayers";

const entry = (index: number, over: Partial<ChannelListEntry> = {}): ChannelListEntry => ({
  index,
  label: `Channel ${index + 1}`,
  path: `/rec/ch${index}.mp3`,
  enabled: true,
  ...over,
});
const dto = (level: number, duration = 10): WaveformPeaksDto => ({ bins: 2, duration, min: [-level, -level], max: [level, level] });

describe("which channels are decoded, and with which index", () => {
  const cases: { why: string; files: { allMixPath?: string; channelPaths?: string[] } | null; channels: ChannelListEntry[]; multi: boolean; decode: number[] }[] = [
    {
      why: "separate mono files decode index 0 each",
      files: { channelPaths: ["/rec/ch0.mp3", "/rec/ch1.mp3"] },
      channels: [entry(0), entry(1)],
      multi: true,
      decode: [0, 0],
    },
    {
      why: "channels inside one TRM keep their own index",
      files: { allMixPath: "/rec/Hearing.TRM" },
      channels: [0, 1, 2, 3].map((i) => entry(i, { path: "/rec/Hearing.TRM" })),
      multi: true,
      decode: [0, 1, 2, 3],
    },
    { why: "one channel of a plain recording is not multichannel", files: { allMixPath: "/rec/a.mp3" }, channels: [entry(0)], multi: false, decode: [0] },
  ];
  it.each(cases)("$why", ({ files, channels, multi, decode }) => {
    expect(isMultichannelRecording(files, channels)).toBe(multi);
    expect(channelPeakRequests(channels, files, {}).map((r) => r.decodeIndex)).toEqual(decode);
  });

  it("channels with stored peaks or a blank path are not fetched", () => {
    const stored = storedChannelPeaks({ "1": dto(0.3), x: dto(1), "2": { bins: 0, duration: 1, min: [], max: [] } });
    const requests = channelPeakRequests([entry(0, { path: "  " }), entry(1), entry(2), entry(3)], { channelPaths: ["a", "b", "c", "d"] }, stored);
    expect(requests.map((r) => r.channelIndex)).toEqual([2, 3]);
    expect(Object.keys(stored)).toEqual(["1"]);
  });
});

describe("composite layers", () => {
  it("stored peaks before fetched, list order, channel colours, gains clamped to [0, 2]", () => {
    const stored = storedChannelPeaks({ "2": dto(0.2) });
    const fetched = storedChannelPeaks({ "2": dto(0.9), "0": dto(0.5, 12) });
    const layers = compositeChannelLayers([entry(2, { volume: 3, enabled: false }), entry(1), entry(0, { volume: -1 })], stored, fetched);
    expect(layers.map((l) => [l.channelIndex, l.color, l.enabled, l.volume, l.max[0], l.duration, l.showOnComposite])).toEqual([
      [2, "#facc15", false, 2, expect.closeTo(0.2, 6), 10, true],
      [0, "#38bdf8", true, 0, 0.5, 12, true],
    ]);
  });
});

function deferred() {
  const calls: { path: string; decodeIndex: number; bins: number; resolve: (p: WaveformPeaksDto) => void; reject: (e: unknown) => void }[] = [];
  const compute = (path: string, decodeIndex: number, bins: number) =>
    new Promise<WaveformPeaksDto>((resolve, reject) => calls.push({ path, decodeIndex, bins, resolve, reject }));
  return { calls, compute };
}

describe("the dock's channel peak loader", () => {
  const req = (channelIndex: number) => ({ channelIndex, path: `/rec/ch${channelIndex}.mp3`, decodeIndex: 0 });

  it("asks for 1500 bins, all at once; empty answers and throws are recorded per channel", async () => {
    const { calls, compute } = deferred();
    const states: ChannelPeakState[] = [];
    const loader = createChannelPeakLoader(compute, (s) => states.push(s));
    const done = loader.load("t1", [req(0), req(1), req(2)]);
    expect(calls.map((c) => c.bins)).toEqual([1500, 1500, 1500]);
    calls[0].resolve(dto(0.5));
    calls[1].resolve({ bins: 0, duration: 10, min: [], max: [] });
    calls[2].reject(new Error("Channel index 2 out of range (1 channels)"));
    await done;
    const last = states.at(-1)!;
    expect(Object.keys(last.peaks)).toEqual(["0"]);
    expect(last.results).toEqual({ 0: { ok: true }, 1: { ok: false, error: "decode returned no bins" }, 2: { ok: false, error: "Channel index 2 out of range (1 channels)" } });
  });

  it("a newer load drops the older one's answers; a new transcript starts empty", async () => {
    const { calls, compute } = deferred();
    const states: ChannelPeakState[] = [];
    const loader = createChannelPeakLoader(compute, (s) => states.push(s));
    const first = loader.load("t1", [req(0)]);
    const second = loader.load("t1", [req(1)]);
    calls[1].resolve(dto(0.4));
    await second;
    calls[0].resolve(dto(0.9));
    await first;
    expect(states.map((s) => [s.transcriptId, Object.keys(s.peaks), Object.keys(s.results)])).toEqual([
      ["t1", [], []],
      ["t1", ["1"], ["1"]],
    ]);
    const third = loader.load("t2", []);
    expect(states.at(-1)).toEqual({ transcriptId: "t2", peaks: {}, results: {} });
    await third;
    loader.cancel();
    const late = loader.load("t2", [req(3)]);
    loader.cancel();
    calls[2].resolve(dto(0.1));
    await late;
    expect(Object.keys(states.at(-1)!.peaks)).toEqual([]);
  });

  it("a channel whose refetch fails loses its earlier peaks and shows no layer", async () => {
    const { calls, compute } = deferred();
    let state: ChannelPeakState | null = null;
    const loader = createChannelPeakLoader(compute, (s) => (state = s));
    const a = loader.load("t", [req(0), req(1)]);
    calls[0].resolve(dto(0.5));
    calls[1].resolve(dto(0.5));
    await a;
    const b = loader.load("t", [req(1)]);
    calls[2].reject("gone");
    await b;
    expect(Object.keys(state!.peaks)).toEqual(["0"]);
    expect(state!.results).toEqual({ 1: { ok: false, error: "gone" } });
  });
});
