import { afterEach, describe, expect, it, vi } from "vitest";
import { auditProofreaderDuration, logMultiTrmDiag, parseChannelFilesDiag } from "./multiTrmDurationDiag";

afterEach(() => vi.restoreAllMocks());

describe("channel files digest", () => {
  const cases: { what: string; json: string | null; diag: unknown }[] = [
    { what: "none", json: null, diag: null },
    { what: "unparsable", json: "{", diag: { rawKeys: ["<invalid json>"] } },
    {
      what: "paths and durations; values of the wrong type left out",
      json: JSON.stringify({ allMixPath: "/s/trm_split/mix.mp3", channelPaths: ["/s/c1.mp3", 3], totalDurationSec: "60", duration: 59.5 }),
      diag: {
        rawKeys: ["allMixPath", "channelPaths", "totalDurationSec", "duration"],
        allMixPath: "/s/trm_split/mix.mp3",
        allMixBasename: "mix.mp3",
        channelPathCount: 1,
        channelBasenames: ["c1.mp3"],
        duration: 59.5,
      },
    },
  ];
  it.each(cases)("$what", ({ json, diag }) => {
    expect(parseChannelFilesDiag(json)).toEqual(diag);
  });
});

describe("console lines", () => {
  it("one prefixed line with the time first; off when switched off", () => {
    const info = vi.spyOn(console, "info").mockImplementation(() => {});
    logMultiTrmDiag("ingest-perf", { transcriptId: "t" });
    expect(info.mock.calls[0][0]).toMatch(/^\[tavik:multi-trm-diag\] ingest-perf \{"at":"[^"]+","transcriptId":"t"\}$/);
    vi.stubGlobal("localStorage", { getItem: () => "0" });
    logMultiTrmDiag("ingest-perf", {});
    expect(info).toHaveBeenCalledTimes(1);
    vi.unstubAllGlobals();
  });

  it("the duration audit names the largest source and warns when the chosen one differs", () => {
    const group = vi.spyOn(console, "groupCollapsed").mockImplementation(() => {});
    vi.spyOn(console, "table").mockImplementation(() => {});
    vi.spyOn(console, "groupEnd").mockImplementation(() => {});
    const info = vi.spyOn(console, "info").mockImplementation(() => {});
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    auditProofreaderDuration("t", { chosenSec: 100, transcriptDuration: 100, peaksDuration: 101, channelPeakDurations: { "0": 0 } });
    expect(group).toHaveBeenCalledWith("[tavik:multi-trm-diag] proofreader-duration t → 100s");
    expect(info).toHaveBeenCalledWith("Winner (max):", "peaks.duration (mix waveform)", "(101s)");
    expect(warn).toHaveBeenCalledWith("chosenSec differs from recomputed max — check memo deps");
  });
});
