// The page's one cache of transcript rows. Each id has a generation that every invalidation
// raises; a reply that arrives after an invalidation is handed to its caller but not cached, so a
// late read never brings back a row older than a write.
import { perfTrace } from "../common/perfTrace";
import { shareInFlight } from "./inFlight";
import { invoke } from "./transport";
import { HEAVY_BLOB_FIELDS, type Transcript, type TranscriptHeavyBlobs } from "./types";

/** A cached row, and whether it is the full row (an editor-form row lacks the heavy columns). */
const rows = new Map<string, { row: Transcript; full: boolean }>();
const generations = new Map<string, number>();
/** Reads in flight, by command and id: a full read never shares an editor-form read. */
const pendingRows = new Map<string, Promise<Transcript | null>>();
const pendingBlobs = new Map<string, Promise<TranscriptHeavyBlobs>>();

function generation(id: string): number {
  return generations.get(id) ?? 0;
}

export interface GetTranscriptOptions {
  force?: boolean;
  /** The full row with its heavy columns instead of the editor form. */
  full?: boolean;
}

export function getTranscript(id: string, options: GetTranscriptOptions = {}): Promise<Transcript | null> {
  const full = options.full === true;
  if (!options.force) {
    const cached = rows.get(id);
    if (cached && (cached.full || !full)) return Promise.resolve(cached.row);
  }
  const command = full ? "get_transcript" : "get_transcript_for_editor";
  return shareInFlight(pendingRows, `${command}\u0000${id}`, () => {
    const noted = generation(id);
    return perfTrace
      .withTrace(`ipc.${command}`, { category: "ipc", transcriptId: id, meta: { cmd: command } }, () =>
        invoke<Transcript | null>(command, { id }),
      )
      .then((row) => {
        if (generation(id) === noted) {
          if (row) rows.set(id, { row, full });
          else rows.delete(id);
        }
        return row;
      });
  });
}

/** Caches a row in the editor form (a full read still asks the core); null forgets it. */
export function setTranscriptRowCache(id: string, row: Transcript | null | undefined): void {
  if (row) rows.set(id, { row, full: false });
  else rows.delete(id);
}

/** With an id, forgets that row; without, forgets every row. Either way later reads ask the core. */
export function invalidateTranscriptRowCache(id?: string): void {
  if (id !== undefined) {
    rows.delete(id);
    for (const key of [...pendingRows.keys()]) if (key.endsWith(`\u0000${id}`)) pendingRows.delete(key);
    generations.set(id, generation(id) + 1);
    return;
  }
  const seen = new Set([...generations.keys(), ...rows.keys()]);
  rows.clear();
  pendingRows.clear();
  for (const each of seen) generations.set(each, generation(each) + 1);
}

export function getTranscriptHeavyBlobs(id: string): Promise<TranscriptHeavyBlobs> {
  return shareInFlight(pendingBlobs, id, () => invoke<TranscriptHeavyBlobs>("get_transcript_heavy_blobs", { id }));
}

/**
 * The cached row with its heavy columns merged in, loaded once on demand; null when nothing is
 * cached. A write while the columns load keeps the merged row out of the cache (it may be older).
 */
export async function hydrateTranscriptHeavyBlobs(id: string): Promise<Transcript | null> {
  const cached = rows.get(id);
  if (!cached) return null;
  if (cached.row.channelPeaksJson != null && cached.row.timingEventsJson != null) return cached.row;
  const noted = generation(id);
  const blobs = await getTranscriptHeavyBlobs(id);
  const hydrated: Transcript = { ...(rows.get(id)?.row ?? cached.row) };
  for (const field of HEAVY_BLOB_FIELDS) {
    if (blobs[field] != null) hydrated[field] = blobs[field];
  }
  if (generation(id) === noted) rows.set(id, { row: hydrated, full: cached.full });
  return hydrated;
}
