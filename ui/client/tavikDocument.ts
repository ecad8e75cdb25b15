// The transcript's package document (".tavik") and the legacy sidecar beside the audio.
import { isBrowserSampleTranscriptId } from "../common/browserSampleId";
import { openPathInDefaultApp } from "./desktop";
import { writeTranscriptRow } from "./rowCache";
import { invoke } from "./transport";

export interface TavikPlaybackPaths {
  primaryPath: string;
  allMixPath: string | null;
  channelPaths: string[];
  channelFilesJson: string;
}

export const ensureTavikDocument = (transcriptId: string) =>
  invoke<string | null>("ensure_tavik_document", { transcriptId });
export const getTavikDocumentPathForTranscript = (transcriptId: string) =>
  invoke<string | null>("get_tavik_document_path_for_transcript", { transcriptId });

/** The package's audio extracted beside it; the row's paths are rebound, so reads of the row wait for it. */
export async function ensureTavikPackagePlayback(transcriptId: string): Promise<TavikPlaybackPaths> {
  return writeTranscriptRow(transcriptId, () => invoke<TavikPlaybackPaths>("ensure_tavik_package_playback", { transcriptId }));
}

export const copyTavikDocument = (transcriptId: string) => invoke<string | null>("copy_tavik_document", { transcriptId });

export async function revealTavikDocument(transcriptId: string): Promise<void> {
  const path = await getTavikDocumentPathForTranscript(transcriptId);
  if (!path) throw new Error("No .tavik document path for this transcript");
  await openPathInDefaultApp(path);
}

export const openTranscriptFromTavikPackage = (tavikPath: string) =>
  invoke<string>("open_transcript_from_tavik_package", { tavikPath });

export const readTavikDataFileRaw = (audioPath: string) => invoke<string | null>("read_tavik_data_file", { audioPath });

export async function probeAdjacentTavikData(paths: string[]): Promise<string | null> {
  if (paths.length === 0) return null;
  return invoke<string | null>("probe_adjacent_tavik_data", { paths });
}

const DOCUMENT_SYNC_DELAY_MS = 1500;

/** Told when the core refuses the sync request (its outcome events never come then). */
export type DocumentSyncRefused = (error: unknown) => void;

interface PendingSync {
  timer: ReturnType<typeof setTimeout>;
  onRefused: Set<DocumentSyncRefused>;
}
const pendingSyncs = new Map<string, PendingSync>();

const requestDocumentSync = (transcriptId: string, onRefused: Iterable<DocumentSyncRefused> = []) =>
  invoke("schedule_tavik_document_sync", { transcriptId }).then(
    () => {},
    (error) => {
      console.warn("Failed to sync .tavik document", error);
      for (const listener of onRefused) listener(error);
    },
  );

/** Sends the sync now, taking the place of one still waiting for its delay (whose callers hear of a refusal too). */
export async function syncTavikDocumentNow(transcriptId: string): Promise<void> {
  if (isBrowserSampleTranscriptId(transcriptId)) return;
  const pending = pendingSyncs.get(transcriptId);
  if (pending) clearTimeout(pending.timer);
  pendingSyncs.delete(transcriptId);
  try {
    await invoke("schedule_tavik_document_sync", { transcriptId });
  } catch (error) {
    for (const listener of pending?.onRefused ?? []) listener(error);
    throw error;
  }
}

/**
 * A burst of edits gives one background sync, `delayMs` after the last call. Every caller of the
 * burst that gave `onRefused` hears of a refused request; the request is logged either way.
 */
export function scheduleTavikDocumentSync(transcriptId: string, delayMs = DOCUMENT_SYNC_DELAY_MS, onRefused?: DocumentSyncRefused): void {
  if (isBrowserSampleTranscriptId(transcriptId)) return;
  const previous = pendingSyncs.get(transcriptId);
  if (previous) clearTimeout(previous.timer);
  const listeners = previous?.onRefused ?? new Set<DocumentSyncRefused>();
  if (onRefused) listeners.add(onRefused);
  const timer = setTimeout(() => {
    if (pendingSyncs.get(transcriptId)?.timer === timer) pendingSyncs.delete(transcriptId);
    void requestDocumentSync(transcriptId, listeners);
  }, delayMs);
  pendingSyncs.set(transcriptId, { timer, onRefused: listeners });
}

/** Sends every sync still waiting for its timer now (the application is about to end); resolves once the core has them. */
export async function flushTavikDocumentSyncs(): Promise<void> {
  const waiting = [...pendingSyncs.entries()];
  pendingSyncs.clear();
  for (const [, pending] of waiting) clearTimeout(pending.timer);
  await Promise.all(waiting.map(([transcriptId, pending]) => requestDocumentSync(transcriptId, pending.onRefused)));
}
