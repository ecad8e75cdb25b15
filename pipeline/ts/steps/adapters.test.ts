import { beforeEach, describe, expect, it, vi } from "vitest";
import { createStepInput } from "../model/records";
import { createAdapterSteps } from "./adapters";

beforeEach(() => {
  for (const level of ["log", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
});

const steps = Object.fromEntries(createAdapterSteps().map((step) => [step.id, step]));
const run = (id: string, data: unknown, metadata?: Record<string, unknown>) => steps[id].run(createStepInput(data, { stepId: id, metadata }));

describe("adapters", () => {
  it("the manifest adapter without joined paths takes the first chunk of each channel and of the mix", async () => {
    const output = await run("chunk-manifest-to-channel-split-adapter", {
      totalDurationSec: 1200,
      mixChunkPaths: ["/m0.mp3", "/m1.mp3"],
      channelChunkPaths: [["/c0a"], ["/c1a"], [], ["/c3a"]],
      transcriptId: "t",
    });
    expect(output.data).toEqual({ allMixPath: "/m0.mp3", channelPaths: ["/c0a", "/c1a", "/c3a"], probe: { format: { duration: 1200 } } });
  });

  it("the split adapters give the mix as a location, the full one with its duration", async () => {
    const split = { allMixPath: "/d/mix.wav", channelPaths: ["/c0"], probe: { format: { duration: 12.5 } } };
    const plain = await run("channel-split-to-audio-location-adapter", split, { totalDurationSec: 12 });
    expect(plain.data).toMatchObject({ filePath: "/d/mix.wav", fileName: "mix.wav", fileSize: 0, format: "wav", metadata: { channels: ["/c0"] } });
    expect(plain.data).not.toHaveProperty("duration");
    expect(plain.metadata).toMatchObject({ audioFilePath: "/d/mix.wav", channelFiles: { totalDurationSec: 12 } });
    const full = await run("channel-split-to-audio-location-full", split);
    expect(full.data).toMatchObject({ duration: 12.5, format: "wav" });
  });

  it.each(["activity-to-audio-location-adapter", "activity-to-audio-location-full"])("%s needs the audio path", async (id) => {
    await expect(run(id, { firstSpeechStart: 0 }, {})).rejects.toThrow("Audio file path not found in metadata");
    const output = await run(id, { firstSpeechStart: 1 }, { audioFilePath: "/a/x.trm" });
    expect(output.data).toMatchObject({ filePath: "/a/x.trm", format: "trm", metadata: { activityAnalysis: { firstSpeechStart: 1 } } });
  });
});
