// The recipe package's ffmpeg and analysis invocations on the real core.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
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

  it("a wait the core ends with its own timeout cancels the job and never runs the segmentation directly", async () => {
    // an hour to re-encode takes the core many seconds; the wait below gives it one poll
    const folder = mkdtempSync(join(tmpdir(), "tavik-wait-"));
    const long = join(folder, "hour.wav");
    execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=220:sample_rate=8000:duration=3600", "-c:a", "pcm_u8", long]);
    const core = globalThis.__tavikBridge!;
    const names: string[] = [];
    // the wait is shortened to nothing; the rejection is the core's own
    globalThis.__tavikBridge = {
      ...core,
      invoke: (name, args) => {
        names.push(name);
        return core.invoke(name, name === "wait_for_job_result" ? { ...args, timeoutMs: 0 } : args);
      },
    };
    try {
      const seen = await invokeRecipeFfmpeg("segment_audio_file", { filePath: long, segmentSeconds: 900, transcriptId: null }).catch((error: unknown) => error);
      expect(seen).toBeInstanceOf(Error);
      expect((seen as Error).message).toMatch(/^Recipe ffmpeg segment_audio_file job job_\S+ did not end within 60 minutes; it was cancelled and not started again$/);
      expect(names).toEqual(["segment_audio_file_via_job", "wait_for_job_result", "jobs_cancel"]);
      const jobId = (seen as Error).message.split(" ")[4];
      expect(((await core.invoke("wait_for_job_result", { jobId, timeoutMs: 1000 })) as { status: string }).status).toBe("cancelled");
    } finally {
      globalThis.__tavikBridge = core;
      rmSync(folder, { recursive: true, force: true });
    }
  });

  it("a speech scan answers speech segments and activity intervals with their level", async () => {
    const scan = await invokeScanSpeechActivity({ filePath: fixture("speech_silences.wav") });
    expect(scan.speechSegments.length).toBeGreaterThan(0);
    for (const segment of scan.speechSegments) expect(Object.keys(segment).sort()).toEqual(["confidence", "end", "start"]);
    expect(scan.activityIntervals.length).toBeGreaterThan(0);
    expect(scan.activityIntervals.every((i) => typeof i.avgLevel === "number")).toBe(true);
  });
});
