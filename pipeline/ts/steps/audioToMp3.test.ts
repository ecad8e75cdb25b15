import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { setInvokeBridge } from "../../../ui/client";
import { createStepInput } from "../model/records";
import { createAudioToMp3Step } from "./audioToMp3";

beforeEach(() => {
  for (const level of ["log", "info", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  setInvokeBridge();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const location = (filePath: string) => ({ filePath, fileName: filePath.slice(1), fileSize: 1, format: "m4a", createdAt: new Date() });

it("polls every 250 ms, writes progress when it changes, and ends with the MP3", async () => {
  vi.useFakeTimers();
  const polls = [
    { status: "running", stage: "convert", progressPercent: 10.4, logs: ["a"] },
    { status: "running", stage: "convert", progressPercent: 10.2, logs: ["a"] },
    { status: "completed", stage: "done", progressPercent: 100, logs: ["a", "b"], result: { file_path: "/out/joined.mp3", file_size: 42 } },
  ];
  const calls: { name: string; args: Record<string, unknown> }[] = [];
  setInvokeBridge(async (name, args) => {
    calls.push({ name, args });
    if (name === "start_audio_prep_job") return { jobId: "prep_1" };
    if (name === "get_audio_prep_job") return { jobId: "prep_1", ...polls.shift() };
    return null;
  });
  const step = createAudioToMp3Step();
  const pending = step.run(createStepInput([location("/a.m4a"), location("/b.wav")], { stepId: step.id, executionId: "t1" }));
  await vi.advanceTimersByTimeAsync(600);
  const output = await pending;
  expect(output.data).toMatchObject({ filePath: "/out/joined.mp3", fileName: "joined.mp3", fileSize: 42, format: "mp3" });
  expect(output.metadata).toEqual({ inputFileCount: 2, outputFormat: "mp3" });
  const progress = calls.filter((c) => c.name === "update_transcript_step_results").map((c) => JSON.parse(c.args.stepResults as string)[0].metadata);
  // the second poll rounds to the same percent: no write
  expect(progress.map((m) => [m.prepStatus, m.prepProgressPercent, m.running])).toEqual([["running", 10, true], ["completed", 100, false]]);
  expect(calls.at(-1)).toEqual({ name: "update_transcript_file_url", args: { id: "t1", fileUrl: "/out/joined.mp3" } });
});

it("a failed job fails the step with its error, keeping the first input", async () => {
  setInvokeBridge(async (name) => (name === "start_audio_prep_job" ? { jobId: "p" } : name === "get_audio_prep_job" ? { status: "failed", stage: "probe", error: "" } : null));
  const step = createAudioToMp3Step();
  const output = await step.run(createStepInput([location("/a.m4a"), location("/b.wav")], { stepId: step.id, executionId: "t1" }));
  expect(output).toMatchObject({ success: false, error: "audio prep failed at stage: probe", data: { filePath: "/a.m4a" }, metadata: { failed: true } });
});
