// The list cache: the last rows in memory (with their full text) and in session storage
// (without it), so the list shows before the first command returns, even after a reload.
import { getAllZevuzoreduzSummary, getAllZevuzoreduzSummaryLight } from "../client";
import { readStoredJson, SESSION_KEYS, writeStoredJson } from "../common/storage";
import { isSettledStatus, mergeListRows, toListRow, toListRowFromLight, type TranscriptListRow } from "./listModel";

const LIST_CACHE_MAX_AGE_MS = 30 * 60 * 1000;
const FRESH_CACHE_MS = 5000;

interface SessionEntry {
  fetchedAt: number;
  rows: unknown[];
}

let memoryRows: TranscriptListRow[] = [];
let memoryAt: number | null = null;
/** When this window last wrote the session entry. */
let sessionAt: number | null = null;
let pendingFull: Promise<TranscriptListRow[]> | null = null;
let pendingLight: Promise<TranscriptListRow[]> | null = null;
/** Counts the loads started; a deleted id remembers the count when it was deleted. */
let loadsStarted = 0;
const deletedAt = new Map<string, number>();

/** The rows of a load started as load number `started`, without the ids deleted since it began. */
function withoutDeleted(rows: TranscriptListRow[], started: number): TranscriptListRow[] {
  return rows.filter((r) => (deletedAt.get(r.id) ?? -1) <= started);
}

/** A deleted transcript leaves the cached rows, and no load that was in flight brings it back. */
export function forgetDeletedTranscript(id: string): TranscriptListRow[] {
  deletedAt.set(id, loadsStarted);
  const remaining = memoryRows.filter((r) => r.id !== id);
  saveTranscriptListRows(remaining);
  return remaining;
}

const isEntry = (v: unknown): v is SessionEntry =>
  !!v && typeof v === "object" && typeof (v as SessionEntry).fetchedAt === "number" && Array.isArray((v as SessionEntry).rows);

function sessionEntry(now: number): SessionEntry | null {
  const entry = readStoredJson<SessionEntry | null>("session", SESSION_KEYS.transcriptListCache, null, (v): v is SessionEntry | null => isEntry(v));
  return entry && now - entry.fetchedAt <= LIST_CACHE_MAX_AGE_MS ? entry : null;
}

const keptRow = (r: TranscriptListRow) => (typeof r.hasRawJson === "boolean" ? toListRow(r) : r);

export function saveTranscriptListRows(rows: readonly TranscriptListRow[], now = Date.now()): void {
  const kept = rows.map(keptRow);
  memoryRows = kept;
  memoryAt = now;
  sessionAt = now;
  writeStoredJson("session", SESSION_KEYS.transcriptListCache, {
    fetchedAt: now,
    rows: kept.map(({ fullText: _fullText, ...rest }) => rest),
  });
}

/** The same rows in the same order, field by field. */
function sameRows(a: readonly TranscriptListRow[], b: readonly TranscriptListRow[]): boolean {
  if (a.length !== b.length) return false;
  return a.every((row, i) => {
    const other = b[i] as unknown as Record<string, unknown>;
    const own = row as unknown as Record<string, unknown>;
    const keys = Object.keys(own);
    return keys.length === Object.keys(other).length && keys.every((k) => own[k] === other[k]);
  });
}

export function getCachedTranscriptList(now = Date.now()): TranscriptListRow[] | null {
  if (memoryRows.length > 0) return memoryRows;
  const entry = sessionEntry(now);
  if (!entry || entry.rows.length === 0) return null;
  memoryRows = entry.rows.map(toListRow);
  memoryAt = entry.fetchedAt;
  return memoryRows;
}

function transcriptListCacheAgeMs(now = Date.now()): number | null {
  if (memoryAt !== null) return now - memoryAt;
  const entry = sessionEntry(now);
  return entry ? now - entry.fetchedAt : null;
}

export function isTranscriptListCacheFresh(maxAgeMs = FRESH_CACHE_MS, now = Date.now()): boolean {
  const age = transcriptListCacheAgeMs(now);
  return age !== null && age < maxAgeMs;
}

export function loadTranscriptListFull(): Promise<TranscriptListRow[]> {
  if (pendingFull) return pendingFull;
  const started = loadsStarted++;
  pendingFull = getAllZevuzoreduzSummary()
    .then((summaries) => {
      const rows = withoutDeleted(summaries.map(toListRow), started);
      saveTranscriptListRows(rows);
      return rows;
    })
    .finally(() => {
      pendingFull = null;
    });
  return pendingFull;
}

export function loadTranscriptListLight(): Promise<TranscriptListRow[]> {
  if (pendingLight) return pendingLight;
  const started = loadsStarted++;
  pendingLight = getAllZevuzoreduzSummaryLight()
    .then((summaries) => {
      const fresh = summaries.map(toListRowFromLight);
      const rows = withoutDeleted(memoryRows.length > 0 ? mergeListRows(memoryRows, fresh) : fresh, started);
      // A refresh that changed nothing writes no row to session storage and hands back the rows
      // already held, which the page need not draw again; the entry is written again long before
      // it would be too old to use.
      const now = Date.now();
      if (sessionAt !== null && now - sessionAt < LIST_CACHE_MAX_AGE_MS / 2 && sameRows(memoryRows, rows.map(keptRow))) {
        memoryAt = now;
        return memoryRows;
      }
      saveTranscriptListRows(rows, now);
      return memoryRows;
    })
    .finally(() => {
      pendingLight = null;
    });
  return pendingLight;
}

/** Warms the cache at start-up; a working row asks for the full summaries as well. */
export function prefetchTranscriptList(): void {
  loadTranscriptListLight()
    .then((rows) => (rows.some((r) => !isSettledStatus(r.status)) ? loadTranscriptListFull() : undefined))
    .catch(() => {});
}

/** Forgets the memory half; tests start each case from an empty window. */
export function resetTranscriptListMemory(): void {
  memoryRows = [];
  memoryAt = null;
  sessionAt = null;
}
