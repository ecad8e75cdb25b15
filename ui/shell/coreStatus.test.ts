import { afterEach, expect, it } from "vitest";
import { installFakeBridge } from "../testing/fakeBridge.mjs";
import { describeCoreStatus, readCoreStatus } from "./coreStatus";

afterEach(() => {
  delete globalThis.__tavikBridge;
});

const cases: { what: string; replies?: Parameters<typeof installFakeBridge>[0]; line: string }[] = [
  // a plain browser says so instead of failing
  { what: "no shell", line: "running outside the desktop shell" },
  // the core's answer is shown as the JSON it sent
  {
    what: "core answers",
    replies: { probe_speech_vad: { ok: true, value: true } },
    line: "core answered probe_speech_vad: true",
  },
  // a rejection is shown with the core's own text
  {
    what: "core refuses",
    replies: { probe_speech_vad: { ok: false, error: "Command probe_speech_vad not found" } },
    line: "core did not answer: Command probe_speech_vad not found",
  },
];
it.each(cases)("$what", async ({ replies, line }) => {
  if (replies) installFakeBridge(replies);
  expect(describeCoreStatus(await readCoreStatus())).toBe(line);
});
