// The page's one cache of transcript rows. Each id has a generation that every invalidation
// raises; a reply that arrives after an invalidation is handed to its caller but not cached, so a
// late read never brings back a row older than a write.
import { perfTrace } from "../common/perfTrace";
import { shareInFlight } from "./inFlight";
import { rememberedTextDigest } from "./textDigest";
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

/** The writes of each row that are still out. */
const writesOut = new Map<string, Set<Promise<unknown>>>();

/**
 * Sends a write of row `id`. Until it settles, reads of the row wait for it and its cached row is
 * not served: the core runs commands side by side, so a read sent meanwhile could answer from
 * before the write, and a page that opens the transcript again at once would take back what the
 * page before it had just stored. Once the core accepted it, the cached row is dropped.
 */
export async function writeTranscriptRow<T>(id: string, send: () => Promise<T>): Promise<T> {
  const sent = send();
  const out = writesOut.get(id) ?? new Set<Promise<unknown>>();
  writesOut.set(id, out);
  out.add(sent);
  try {
    const result = await sent;
    invalidateTranscriptRowCache(id);
    return result;
  } finally {
    out.delete(sent);
    if (out.size === 0) writesOut.delete(id);
  }
}

async function writesSettled(id: string): Promise<void> {
  const out = writesOut.get(id);
  if (out) await Promise.allSettled([...out]);
}

export interface GetTranscriptOptions {
  force?: boolean;
  /** The full row with its heavy columns instead of the editor form. */
  full?: boolean;
}

export function getTranscript(id: string, options: GetTranscriptOptions = {}): Promise<Transcript | null> {
  const full = options.full === true;
  if (!options.force && !writesOut.has(id)) {
    const cached = rows.get(id);
    if (cached && (cached.full || !full)) return Promise.resolve(cached.row);
  }
  const command = full ? "get_transcript" : "get_transcript_for_editor";
  return shareInFlight(pendingRows, `${command}\u0000${id}`, async () => {
    await writesSettled(id);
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

/** The texts of a row's words, which a read for a reader that holds them leaves out. */
const WORD_TEXT_FIELDS = ["rawJson", "editHistoryJson"] as const;

type WordTexts = { [K in (typeof WORD_TEXT_FIELDS)[number]]?: unknown };

/**
 * The editor row read again by a page that holds the texts of its words (`held`). The core leaves
 * the texts out and names the stored ones by digest: when they are the held ones, the row comes
 * back without them (absent, not null, so a merge keeps the page's); otherwise, or when the reply
 * is a whole row, the whole editor row. The id's cached row is forgotten: the row changed, which is
 * why it is read. Null when no row has the id.
 */
export async function readTranscriptRowAgain(id: string, held: WordTexts): Promise<Transcript | null> {
  await writesSettled(id);
  const reply = await perfTrace.withTrace(
    "ipc.get_transcript_for_editor",
    { category: "ipc", transcriptId: id, meta: { cmd: "get_transcript_for_editor", withoutWords: true } },
    () => invoke<(Transcript & { omittedDigests?: Record<string, string | null> }) | null>("get_transcript_for_editor", { id, withoutWords: true }),
  );
  invalidateTranscriptRowCache(id);
  if (!reply?.omittedDigests) return reply;
  const { omittedDigests, ...row } = reply;
  const same = WORD_TEXT_FIELDS.every((field) => {
    const text = held[field];
    return omittedDigests[field] === (typeof text === "string" ? rememberedTextDigest(field, text) : null);
  });
  return same ? row : getTranscript(id, { force: true });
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
