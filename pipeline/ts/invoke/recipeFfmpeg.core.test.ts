// The recipe package's ffmpeg and analysis invocations on the real core.
import { afterEach, expect, it, vi } from "vitest";
import { invoke } from "../../../ui/client";
import { describeWithCore, fixture, useCoreBridge } from "../../../ui/testing/coreBridge";
import { invokeRecipeFfmpeg, invokeScanSpeechActivity } from "./recipeFfmpeg";

afterEach(() => vi.restoreAllMocks());

describeWithCore("recipe ffmpeg invocations through the core", () => {
  useCoreBridge();

  it("segmentation runs as a job and answers the job's payload", async () => {
    const reply = (await invokeRecipeFfmpeg("segment_audio_file", { filePath: fixture("speech.wav"), segmentSeconds: 1, transcriptId: null })) as { files?: string[] };
    expect(reply.files?.length).toBeGreaterThan(1);
  });

  it("a failed job is run once directly, and the direct error reaches the caller", async () => {
    const warned: unknown[][] = [];
    vi.spyOn(console, "warn").mockImplementation((...args: unknown[]) => void warned.push(args));
    const missing = fixture("no such file.wav");
    const args = { filePath: missing, segmentSeconds: 1, transcriptId: null };
    const seen = await invokeRecipeFfmpeg("segment_audio_file", args).catch((error: unknown) => error);
    expect(warned.map((w) => w[0])).toEqual(["[tavik:recipe-ffmpeg] segment_audio_file_via_job failed — direct segment_audio_file fallback"]);
    expect(typeof seen).toBe("string");
    expect(seen).toBe(await invoke("segment_audio_file", args).catch((error: unknown) => error));
  });

  it("a speech scan answers speech segments and activity intervals with their level", async () => {
    const scan = await invokeScanSpeechActivity({ filePath: fixture("speech_silences.wav") });
    expect(scan.speechSegments.length).toBeGreaterThan(0);
    for (const segment of scan.speechSegments) expect(Object.keys(segment).sort()).toEqual(["confidence", "end", "start"]);
    expect(scan.activityIntervals.length).toBeGreaterThan(0);
    expect(scan.activityIntervals.every((i) => typeof i.avgLevel === "number")).toBe(true);
  });
});
