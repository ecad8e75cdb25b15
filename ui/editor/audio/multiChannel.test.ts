import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { channelConfigVolumesAreDefault, computeChannelGainsFromPeakRms, type ChannelVolumeEntry } from "../../../pipeline/ts";
import { ChannelMixer } from "./ChannelMixer";
import { chooseDisplayLevels, createSliderSessions, dominantChannel, levelsFromPeaksAt, persistedLevelsAt, type SliderCommit, smoothLevels } from "./channelMixerLevels";
import {
  analyserLevel,
  channelCountFromProbe,
  channelElementVolume,
  channelGraphGain,
  channelListsDiffer,
  channelsPlayFromChannelFiles,
  defaultChannelEnabled,
  deriveChannelList,
  effectiveChannelList,
  handedChannelList,
} from "./multiChannelRules";

const files = { channelPaths: ["/r/ch0.mp3", "/r/ch1.mp3", "/r/ch2.mp3", "/r/ch3.mp3"] };
const trm = { allMixPath: "/r/Hearing.trm" };
const bins = (n: number, loud: (b: number) => number) => Array.from({ length: n }, (_, b) => loud(b));

describe("the channel list of a recording", () => {
  it("four files, no saved list, words on channels 1 and 2, no series: 0, 1 and 2 on, 3 off", () => {
    const list = deriveChannelList({ channelFiles: files, saved: null, wordChannels: new Set([1, 2]) });
    expect(list.map((c) => [c.label, c.path, c.enabled, c.volume])).toEqual([
      ["Channel 1", "/r/ch0.mp3", true, 1],
      ["Channel 2", "/r/ch1.mp3", true, 1],
      ["Channel 3", "/r/ch2.mp3", true, 1],
      ["Channel 4", "/r/ch3.mp3", false, 1],
    ]);
  });

  it("a saved list holding only channel 2, off and labelled Judge: that channel off and named, the others on", () => {
    const saved = [{ index: 2, label: "Judge", enabled: false }];
    for (const channelFiles of [files, trm]) {
      const list = deriveChannelList({ channelFiles, saved });
      expect(list.map((c) => [c.index, c.label, c.enabled])).toEqual([
        [0, "Channel 1", true],
        [1, "Channel 2", true],
        [2, "Judge", false],
        [3, "Channel 4", true],
      ]);
    }
  });

  it("one TRM: as many channels as the saved list (at least two), else 4, else the probe's count; all on the mix path", () => {
    expect(deriveChannelList({ channelFiles: trm, saved: [{ index: 0 }, { index: 1 }, { index: 2 }] }).map((c) => c.path)).toEqual(Array(3).fill("/r/Hearing.trm"));
    expect(deriveChannelList({ channelFiles: trm, saved: [{ index: 0 }] })).toHaveLength(4);
    expect(deriveChannelList({ channelFiles: trm, saved: null, singleFileChannelCount: 2 })).toHaveLength(2);
    expect(deriveChannelList({ channelFiles: { allMixPath: "/r/a.mp3" }, saved: null })).toEqual([]);
  });

  it("a blank saved label keeps the default; the page's list wins only at the same length", () => {
    const own = deriveChannelList({ channelFiles: files, saved: [{ index: 0, label: "  ", volume: 1.4 }] });
    expect([own[0].label, own[0].volume]).toEqual(["Channel 1", 1.4]);
    expect(effectiveChannelList(own, own.map((c) => ({ ...c, enabled: false }))).every((c) => !c.enabled)).toBe(true);
    expect(effectiveChannelList(own, [{ index: 0, enabled: false }])).toEqual(own);
    expect([channelListsDiffer(own, [...own]), channelListsDiffer(own, own.map((c, i) => (i === 3 ? { ...c, volume: 0.9 } : c)))]).toEqual([false, true]);
  });

  it("a rederived list keeps what the page changed since the last hand-over and takes the rest", () => {
    const saved = files.channelPaths.map((_, index) => ({ index, enabled: true, volume: 1 }));
    const before = deriveChannelList({ channelFiles: files, saved });
    // the page raised channel 2 and renamed channel 0; then the files were rebound to other paths
    const page = before.map((c) => (c.index === 2 ? { ...c, volume: 1.6 } : c.index === 0 ? { ...c, label: "Judge" } : c));
    const rebound = deriveChannelList({ channelFiles: { channelPaths: files.channelPaths.map((p) => p.replace("/r/", "/package/")) }, saved });
    const handed = handedChannelList(rebound, before, page);
    expect(handed.map((c) => [c.path, c.label, c.volume])).toEqual([
      ["/package/ch0.mp3", "Judge", 1],
      ["/package/ch1.mp3", "Channel 2", 1],
      ["/package/ch2.mp3", "Channel 3", 1.6],
      ["/package/ch3.mp3", "Channel 4", 1],
    ]);
    // channels the page left alone follow the new derivation (a volume series turning one off)
    const seriesOff = rebound.map((c) => (c.index === 3 ? { ...c, enabled: false } : c));
    expect(handedChannelList(seriesOff, before, page)[3].enabled).toBe(false);
    // a different number of channels is the derivation's alone
    expect(handedChannelList(rebound.slice(0, 2), before, page)).toEqual(rebound.slice(0, 2));
  });

  it("a gain of 1.6 plays at full element volume from separate files and at 1.6 in the TRM graph", () => {
    const c = { enabled: true, volume: 1.6 };
    expect([channelElementVolume(c), channelGraphGain(c), channelElementVolume({ ...c, enabled: false }), channelGraphGain({ ...c, enabled: false })]).toEqual([1, 1.6, 0, 0]);
  });
});

describe("default enabled state", () => {
  // channel 3 is loudest in 90 % of the bins while channels 0 and 1 speak now and then
  const bleed: ChannelVolumeEntry[] = [
    { ch: 0, rms: bins(20, (b) => (b === 0 ? 0.9 : 0.1)) },
    { ch: 1, rms: bins(20, (b) => (b === 1 ? 0.9 : 0.1)) },
    { ch: 2, rms: bins(20, () => 0) },
    { ch: 3, rms: bins(20, (b) => (b < 2 ? 0.2 : 0.5)) },
  ];
  it.each([
    { why: "no series: only channel 0", series: null, duration: 10, on: [true, false, false, false] },
    { why: "no duration: only channel 0", series: bleed, duration: 0, on: [true, false, false, false] },
    { why: "a bleed channel starts off, the others on", series: bleed, duration: 20, on: [true, true, true, false] },
    {
      why: "no bleed: the channel dominating the first bin",
      series: [{ ch: 0, rms: [0.1, 0.5] }, { ch: 1, rms: [0.6, 0.1] }, { ch: 2, rms: [0.1, 0.1] }],
      duration: 2,
      on: [false, true, false, false],
    },
  ])("$why", ({ series, duration, on }) => {
    expect([0, 1, 2, 3].map((i) => defaultChannelEnabled(i, series, duration))).toEqual(on);
  });

  it("gains from peak RMS clamp to [0.25, 2]; unity gains count as default", () => {
    const gains = computeChannelGainsFromPeakRms([{ ch: 0, rms: [0.9] }, { ch: 1, rms: [0.06] }, { ch: 2, rms: [0.8] }]);
    expect(gains).toEqual({ 0: 1, 1: 2, 2: 0.9 / 0.8 });
    expect([channelConfigVolumesAreDefault([]), channelConfigVolumesAreDefault([{ volume: 1.0005 }, {}]), channelConfigVolumesAreDefault([{ volume: 1.01 }])]).toEqual([false, true, false]);
  });
});

describe("engine details", () => {
  it("transport-only when channel paths or channel chunks exist", () => {
    const chunk = (channelIndex: number) => ({ channelIndex, chunkIndex: 0, filePath: "/c", globalStartSec: 0, globalEndSec: 1, durationSec: 1 });
    expect([channelsPlayFromChannelFiles(["/a"], []), channelsPlayFromChannelFiles([], [chunk(-1)]), channelsPlayFromChannelFiles(null, [chunk(2)])]).toEqual([true, false, true]);
  });

  it("analyser levels: silence 0, a quarter-scale square wave 1 (times 4, capped)", () => {
    expect([analyserLevel(new Uint8Array(256).fill(128)), analyserLevel(bins(256, (b) => (b % 2 ? 160 : 96))), analyserLevel(bins(256, (b) => (b % 2 ? 136 : 120)))]).toEqual([0, 1, 0.25]);
  });

  it("the TRM channel count comes from the probe's first audio stream, 4 when it says nothing", () => {
    const probe = { streams: [{ codec_type: "video", channels: 9 }, { codec_type: "audio", channels: 4 }] };
    expect([channelCountFromProbe(probe), channelCountFromProbe({ streams: [{ codec_type: "audio", channels: 2 }] }), channelCountFromProbe(null), channelCountFromProbe({ streams: [] })]).toEqual([4, 2, 4, 4]);
  });
});

describe("mixer levels", () => {
  const list = [0, 1, 2, 3].map((index) => ({ index, label: `Channel ${index + 1}`, path: "", enabled: index !== 3, volume: 1 }));

  it("peaks at time t: seven bins weighted around t, times the gain, shaped; off channels and silence give 0", () => {
    const flat = { duration: 10, max: new Float32Array(10).fill(0.5) };
    const levels = levelsFromPeaksAt(list, { 0: flat, 1: { duration: 10, max: new Float32Array(10) }, 3: flat }, 5)!;
    expect(levels.map((v) => +v.toFixed(3))).toEqual([+(0.5 ** 0.62 * 1.05).toFixed(3), 0, 0, 0]);
    expect(levelsFromPeaksAt(list, { 1: { duration: 0, max: [0] } }, 1)).toBeNull();
  });

  it("the series at t relative to the loudest; none without a duration", () => {
    const series = [{ ch: 0, rms: [0.2, 0.4] }, { ch: 1, rms: [0.1, 0.8] }];
    expect(persistedLevelsAt(series, 6, 10)!.map((v) => +v.toFixed(3))).toEqual([0.5, 1, 0, 0]);
    expect(persistedLevelsAt(series, 6, 0)).toBeNull();
  });

  it.each([
    { why: "at rest: the peaks first", playing: false, peaks: [0.2, 0], persisted: [1, 0], activity: [0.9, 0.9], want: [0.2, 0] },
    { why: "playing: peaks joined by live activity above 0.03", playing: true, peaks: [0.2, 0.5], persisted: null, activity: [0.4, 0.1], want: [0.4, 0.5] },
    { why: "playing: activity at or below 0.03 does not count", playing: true, peaks: [0.2, 0.5], persisted: null, activity: [0.03, 0], want: [0.2, 0.5] },
    { why: "playing without peaks: the series", playing: true, peaks: null, persisted: [1, 0.5], activity: [0.4, 0], want: [1, 0.5] },
    { why: "playing with activity only", playing: true, peaks: null, persisted: null, activity: [0.4, 1.5], want: [0.4, 1] },
    { why: "nothing at all", playing: true, peaks: null, persisted: null, activity: null, want: null },
  ])("$why", ({ playing, peaks, persisted, activity, want }) => {
    expect(chooseDisplayLevels({ playing, peakLevels: peaks, persisted, activity })).toEqual(want);
  });

  it("while playing a level rising from 0.2 to 1.0 shows 0.536, one falling from 1.0 to 0 shows 0.78; at rest they only clamp", () => {
    expect(smoothLevels([0.2, 1], [1, 0], true).map((v) => +v.toFixed(3))).toEqual([0.536, 0.78]);
    expect(smoothLevels([0.2, 1], [1.4, -1], false)).toEqual([1, 0]);
  });

  it("a margin of 0.05 marks no channel as speaking; a volume series decides whatever the margin", () => {
    const displayLevels = [0.5, 0.45, 0, 0];
    expect(dominantChannel({ series: null, durationSec: 10, time: 1, playing: true, displayLevels })).toBeNull();
    expect(dominantChannel({ series: null, durationSec: 10, time: 1, playing: true, displayLevels: [0.5, 0.4, 0, 0] })).toBe(0);
    expect(dominantChannel({ series: null, durationSec: 10, time: 1, playing: false, displayLevels: [0.9, 0, 0, 0] })).toBeNull();
    const series = [{ ch: 0, rms: [0.5] }, { ch: 1, rms: [0.49] }];
    expect(dominantChannel({ series, durationSec: 10, time: 1, playing: false, displayLevels: null })).toBe(0);
  });

  it("a drag from 1.00 back to 1.00 commits nothing; from 1.00 to 1.25 commits 25 %, once", () => {
    const commits: SliderCommit[] = [];
    const sessions = createSliderSessions((c) => commits.push(c));
    sessions.begin(1, 1);
    sessions.commit(1, 1, { x: 0, y: 0 });
    sessions.begin(1, 1);
    sessions.begin(1, 1.1); // a second touch of an open session keeps its start
    sessions.commit(1, 1.25, { x: 5, y: 6 });
    sessions.commit(1, 1.5, { x: 5, y: 6 });
    expect(commits).toEqual([{ channelIndex: 1, fromVolume: 1, toVolume: 1.25, deltaPercent: 25, anchor: { x: 5, y: 6 } }]);
  });

  it("activity lights only in the expanded mixer, and only when enabled", () => {
    const render = (variant: "compact" | "expanded", showActivityLeds: boolean) =>
      renderToStaticMarkup(
        createElement(ChannelMixer, { channelConfig: list, onChannelConfigChange: () => {}, displayLevels: [0.5, 0, 0, 0], dominantChannel: 0, isPlaying: true, variant, showActivityLeds }),
      );
    expect([render("compact", true), render("expanded", false), render("expanded", true)].map((html) => html.includes("Per-channel volume detected"))).toEqual([false, false, true]);
    const lights = render("expanded", true);
    expect(lights).toContain('title="Channel 1 · 50% · speaking"');
    expect(lights).toContain('title="Channel 4 (off)"');
  });
});
