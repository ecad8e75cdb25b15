import { afterEach, expect, it, vi } from "vitest";
import { setInvokeBridge } from "../../../ui/client";
import { createStepInput } from "../model/records";
import { createTrmFourChannelSplitStep } from "./trmFourChannelSplit";

afterEach(() => {
  setInvokeBridge();
  vi.restoreAllMocks();
});

it("an MP3 input warns and is still split directly, stored for the transcript", async () => {
  const warned: string[] = [];
  vi.spyOn(console, "warn").mockImplementation((line: string) => void warned.push(line));
  vi.spyOn(console, "log").mockImplementation(() => {});
  const calls: { name: string; args: unknown }[] = [];
  setInvokeBridge(async (name, args) => {
    calls.push({ name, args });
    return name === "ffprobe_audio" ? { format: { duration: "3.5" } } : { all: "/mix.mp3", channels: ["/c0", "/c1"], dir: "/out", asrMixNormalized: "yes" };
  });
  const step = createTrmFourChannelSplitStep();
  const output = await step.run(createStepInput({ filePath: "/a/x.MP3" }, { stepId: step.id, executionId: " t1 " }));
  expect(warned[0]).toMatch(/^\[trm-4ch-split\] Input is not a \.trm file; channel count may be 1–2\./);
  expect(calls.map((c) => c.name)).toEqual(["ffprobe_audio", "split_audio_channels"]);
  expect(calls[1].args).toEqual({ filePath: "/a/x.MP3", transcriptId: "t1" });
  expect(output.data).toEqual({ allMixPath: "/mix.mp3", channelPaths: ["/c0", "/c1"], probe: { format: { duration: "3.5" } } });
  expect(output.metadata).toMatchObject({ channelCount: 2, outputDir: "/out", duration: 3.5, asrMixNormalized: false });
});

it("a failed split keeps the input path as the mix", async () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  setInvokeBridge(async (name) => (name === "ffprobe_audio" ? {} : Promise.reject("split failed")));
  const step = createTrmFourChannelSplitStep();
  const output = await step.run(createStepInput({ filePath: "/a/x.trm" }, { stepId: step.id }));
  expect(output).toMatchObject({ success: false, error: "split failed", data: { allMixPath: "/a/x.trm", channelPaths: [], probe: null } });
});
