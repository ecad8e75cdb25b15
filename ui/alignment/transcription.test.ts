import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { setInvokeBridge } from "../client";
import { recordingBridge } from "../testing/recordingBridge";
import { transcribeSegmentFromFile } from "./transcription";

beforeEach(() => {
  vi.useFakeTimers();
  for (const level of ["log", "info", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  setInvokeBridge();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const succeeded = { id: "p1", status: "succeeded", output: { segments: [{ start: 0.5, end: 1.5, text: "good morning" }] } };

it("a stretch of the file is cut, recognised by the single-file step and put on the file's time line", async () => {
  const calls = recordingBridge({
    get_user_settings: { replicateToken: "r8", hfToken: null },
    extract_audio_segment: "/tmp/seg.wav",
    get_file_size: 2048,
    copy_file_to_uploads: "/uploads/seg.wav",
    upload_file_to_replicate: "http://files/seg.wav",
    create_replicate_prediction: succeeded,
    get_replicate_prediction: succeeded,
    append_usage_trace_log: null,
  });
  const pending = transcribeSegmentFromFile("/rec/a.mp3", 30, 45);
  await vi.runAllTimersAsync();
  expect(await pending).toMatchObject([
    { word: "good", start: 30.5, end: 31 },
    { word: "morning", start: 31, end: 31.5 },
  ]);
  expect(calls.find((c) => c.name === "extract_audio_segment")?.args).toEqual({ filePath: "/rec/a.mp3", startSec: 30, endSec: 45, channelIndex: null });
  expect(calls.find((c) => c.name === "copy_file_to_uploads")?.args).toEqual({ sourcePath: "/tmp/seg.wav" });
});

it.each([
  { start: 10, end: 10 },
  { start: -5, end: -1 },
])("an empty stretch [$start, $end] sends nothing", async ({ start, end }) => {
  const calls = recordingBridge({});
  expect(await transcribeSegmentFromFile("/rec/a.mp3", start, end)).toEqual([]);
  expect(calls).toEqual([]);
});

it("a failing recognition throws the step's error", async () => {
  recordingBridge({ extract_audio_segment: "/tmp/seg.wav", get_file_size: 1 });
  await expect(transcribeSegmentFromFile("/rec/a.mp3", 0, 5)).rejects.toThrow("Command copy_file_to_uploads not found");
});
