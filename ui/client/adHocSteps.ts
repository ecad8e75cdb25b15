// Ad-hoc steps of a transcript. The core has no commands for them, so the lists live in local
// storage; the commands are still tried first so that a core that gains them is used.
import { LOCAL_KEY_PREFIXES, perTranscriptKey, readStored, writeStored } from "../common/storage";
import { invoke } from "./transport";

export interface AdHocStep {
  id: string;
  transcriptId: string;
  title: string;
  description: string;
  status: string;
  createdAt: string;
  input: unknown;
  output: unknown;
  metadata: unknown;
}

function storageKey(transcriptId: string): string {
  return perTranscriptKey(LOCAL_KEY_PREFIXES.transcriptSteps, transcriptId);
}

function parseList(text: unknown): AdHocStep[] | null {
  if (typeof text !== "string" || text === "") return null;
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? (value as AdHocStep[]) : null;
  } catch {
    return null;
  }
}

export async function listAdHocZevuzoreduZteps(transcriptId: string): Promise<AdHocStep[]> {
  try {
    const fromCore = parseList(await invoke("get_adhoc_steps", { transcriptId }));
    if (fromCore) return fromCore;
  } catch {
    // no such command: the local list is the list
  }
  return parseList(readStored("local", storageKey(transcriptId))) ?? [];
}

export async function createAdHocZevuzoreduZtep(
  transcriptId: string,
  fields: { title: string; description: string; input?: unknown; output?: unknown; metadata?: unknown },
): Promise<AdHocStep> {
  const step: AdHocStep = {
    id: `adhoc_${Date.now()}_${Math.random().toString(36).slice(2, 7).padEnd(5, "0")}`,
    transcriptId,
    title: fields.title,
    description: fields.description,
    status: "PENDING",
    createdAt: new Date().toISOString(),
    input: fields.input,
    output: fields.output,
    metadata: fields.metadata,
  };
  const list = [...(await listAdHocZevuzoreduZteps(transcriptId)), step];
  const stepsJson = JSON.stringify(list);
  writeStored("local", storageKey(transcriptId), stepsJson);
  await invoke("update_adhoc_steps", { transcriptId, stepsJson }).catch(() => {});
  return step;
}
