import { isInsideShell, probeSpeechVad } from "../client";

export type CoreStatus =
  | { kind: "outside" }
  | { kind: "answered"; value: unknown }
  | { kind: "failed"; error: string };

/** Asks the core whether it is alive; in a plain browser there is no core to ask. */
export async function readCoreStatus(): Promise<CoreStatus> {
  if (!isInsideShell()) return { kind: "outside" };
  try {
    return { kind: "answered", value: await probeSpeechVad() };
  } catch (error) {
    return { kind: "failed", error: String(error) };
  }
}

export function describeCoreStatus(status: CoreStatus | undefined): string {
  if (!status) return "asking the core…";
  switch (status.kind) {
    case "outside":
      return "running outside the desktop shell";
    case "answered":
      return `core answered probe_speech_vad: ${JSON.stringify(status.value)}`;
    case "failed":
      return `core did not answer: ${status.error}`;
  }
}
