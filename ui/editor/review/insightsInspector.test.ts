import { describe, expect, it } from "vitest";
import { compositeWaveformDiagnostics } from "../audio/compositeWaveformDiagnostics";
import { byTime, insightSeekTime, newestFirst, overtalkChannelsText, overtalkFromRows, selectionsFromRecords } from "./insights";
import { channelTableCells, levelDataLine, pathBaseName } from "./waveformInspector";

describe("insights drawer", () => {
  it.each([
    [0.3, 0], // never before the start
    [0.5, 0],
    [12, 11.5],
  ])("a row at %f s seeks to %f", (time, want) => expect(insightSeekTime(time)).toBe(want));
  it("orders checkpoints by time and selections newest first; channels count from 1", () => {
    expect(byTime([{ time: 5 }, { time: 1 }]).map((c) => c.time)).toEqual([1, 5]);
    expect(newestFirst([{ createdAt: 1 }, { createdAt: 9 }]).map((s) => s.createdAt)).toEqual([9, 1]);
    expect(overtalkChannelsText([0, 2])).toBe("Ch 1, Ch 3");
  });
  it("keeps the page's records that have their times", () => {
    expect(overtalkFromRows([{ start: 1, end: 2, channels: [0, "x", 1] }, { start: 1 }, null])).toEqual([{ start: 1, end: 2, channels: [0, 1] }]);
    expect(selectionsFromRecords([{ id: 7, start: 1, end: 3, status: "done" }, { id: "b", start: 1 }])).toEqual([{ id: "7", start: 1, end: 3, createdAt: 0, status: "done" }]);
  });
});

describe("waveform inspector table", () => {
  const snapshot = compositeWaveformDiagnostics({
    transcriptId: "t1",
    filename: "hearing.trm",
    hasMultiChannel: true,
    compositeOverlayLayerCount: 2,
    mixPeaks: null,
    channelVolumeSeries: [{ ch: 0, rms: [1, 2, 3] }],
    channels: [
      { index: 0, label: "Judge", enabled: true, volume: 1.256, path: "C:\\audio\\ch1.mp3" },
      { index: 1, label: "", enabled: true, volume: 1, path: "/rec/ch2.mp3" },
      { index: 2, label: "Witness", enabled: true, volume: 0.5, path: "/rec/ch3.mp3" },
    ],
    storedPeaks: { 0: { duration: 12.345, min: [-0.5, -0.25], max: [0.5, 0.25] } },
    fetchedPeaks: {},
    fetchResults: { 1: { ok: false, error: "decode failed" }, 2: { ok: false } },
  });
  it("formats each column, with the file's base name for a backslash path", () => {
    expect(channelTableCells(snapshot.channels[0])).toEqual({
      ch: "0",
      label: "Judge",
      peakSource: "precomputed_db",
      vol: "1.26",
      fetch: "—",
      bins: "2",
      dur: "12.35",
      meanEnv: "3.750e-1",
      file: "ch1.mp3",
    });
    expect(channelTableCells(snapshot.channels[1])).toMatchObject({ label: "—", peakSource: "none", fetch: "decode failed", bins: "—", dur: "—", meanEnv: "—", file: "ch2.mp3" });
    expect(channelTableCells(snapshot.channels[2]).fetch).toBe("err");
    expect(pathBaseName("")).toBe("—");
  });
  it("summarises the level data", () => {
    expect(levelDataLine(snapshot.channelVolumeRms)).toBe("channel_volume_data: 1 series · ch0=3 bins");
    expect(levelDataLine(null)).toBeNull();
  });
});
