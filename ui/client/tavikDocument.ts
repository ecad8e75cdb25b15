// The transcript's package document (".tavik") and the legacy sidecar beside the audio.
import { isBrowserSampleTranscriptId } from "../common/browserSampleId";
import { openPathInDefaultApp } from "./desktop";
import { invalidateTranscriptRowCache } from "./rowCache";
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

/** The package's audio extracted beside it; the row's paths are rebound, so its cache goes. */
export async function ensureTavikPackagePlayback(transcriptId: string): Promise<TavikPlaybackPaths> {
  const paths = await invoke<TavikPlaybackPaths>("ensure_tavik_package_playback", { transcriptId });
  invalidateTranscriptRowCache(transcriptId);
  return paths;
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
const syncTimers = new Map<string, ReturnType<typeof setTimeout>>();

const requestDocumentSync = (transcriptId: string) =>
  invoke("schedule_tavik_document_sync", { transcriptId }).then(
    () => {},
    (error) => console.warn("Failed to sync .tavik document", error),
  );

/** Sends the sync now, taking the place of one still waiting for its delay. */
export async function syncTavikDocumentNow(transcriptId: string): Promise<void> {
  if (isBrowserSampleTranscriptId(transcriptId)) return;
  clearTimeout(syncTimers.get(transcriptId));
  syncTimers.delete(transcriptId);
  await invoke("schedule_tavik_document_sync", { transcriptId });
}

/** A burst of edits gives one background sync, `delayMs` after the last call. */
export function scheduleTavikDocumentSync(transcriptId: string, delayMs = DOCUMENT_SYNC_DELAY_MS): void {
  if (isBrowserSampleTranscriptId(transcriptId)) return;
  const pending = syncTimers.get(transcriptId);
  if (pending !== undefined) clearTimeout(pending);
  const timer = setTimeout(() => {
    if (syncTimers.get(transcriptId) === timer) syncTimers.delete(transcriptId);
    void requestDocumentSync(transcriptId);
  }, delayMs);
  syncTimers.set(transcriptId, timer);
}

/** Sends every sync still waiting for its timer now (the application is about to end); resolves once the core has them. */
export async function flushTavikDocumentSyncs(): Promise<void> {
  const waiting = [...syncTimers.entries()];
  syncTimers.clear();
  for (const [, timer] of waiting) clearTimeout(timer);
  await Promise.all(waiting.map(([transcriptId]) => requestDocumentSync(transcriptId)));
}
