// Whether a cloud key is stored, and the account status with a short-lived cache: the navigation
// bar asks on every route change, and one request in flight serves every caller.
import { merrowClearApiKey, merrowGetApiKey, merrowGetStatus, type MerrowStatus, merrowStoreApiKey, shareInFlight } from "../client";

export const MERROW_STATUS_TTL_MS = 480_000;

let cached: { status: MerrowStatus; storedAt: number } | null = null;
const inFlight = new Map<string, Promise<MerrowStatus>>();
// Bumped by every invalidation: an answer to a request sent before it (for another key, perhaps)
// must not fill the cache.
let generation = 0;

/** True when a key is stored; the text is taken as it is, not trimmed. */
export async function hasMerrowApiKey(): Promise<boolean> {
  const key = await merrowGetApiKey();
  return typeof key === "string" && key.length > 0;
}

export const isPlatformAdmin = (status: MerrowStatus | null | undefined) => status?.isPlatformSuperAdmin === true;

/** The cached status while it is valid (stored no more than 480000 ms ago), else null. */
export function peekMerrowStatusCache(): MerrowStatus | null {
  if (!cached || Date.now() - cached.storedAt > MERROW_STATUS_TTL_MS) return null;
  return cached.status;
}

export function setMerrowStatusCache(status: MerrowStatus): void {
  cached = { status, storedAt: Date.now() };
}

export function invalidateMerrowStatusCache(): void {
  cached = null;
  inFlight.clear();
  generation += 1;
}

/** The valid cached status unless forced; otherwise the request in flight, or a new one. */
export function getMerrowStatusCached({ force = false }: { force?: boolean } = {}): Promise<MerrowStatus> {
  const valid = force === true ? null : peekMerrowStatusCache();
  if (valid) return Promise.resolve(valid);
  return shareInFlight(inFlight, "status", () => {
    const sentIn = generation;
    return merrowGetStatus().then((status) => {
      if (sentIn === generation) setMerrowStatusCache(status);
      return status;
    });
  });
}

/**
 * Answers a valid cached status at once, then the cache's own answer: a fresh request when nothing
 * valid was cached. A failure reaches the callback as null, not an administrator.
 */
export function refreshMerrowStatusInBackground(onStatus: (status: MerrowStatus | null, isAdmin: boolean) => void): void {
  const valid = peekMerrowStatusCache();
  if (valid) onStatus(valid, isPlatformAdmin(valid));
  getMerrowStatusCached({ force: !valid }).then(
    (status) => onStatus(status, isPlatformAdmin(status)),
    () => onStatus(null, false),
  );
}

/** Stores the device key; the cached status belonged to the old one. */
export async function storeMerrowApiKey(key: string): Promise<void> {
  try {
    await merrowStoreApiKey(key);
  } finally {
    invalidateMerrowStatusCache();
  }
}

/** Forgets the device key and the status cached for it. */
export async function clearMerrowApiKey(): Promise<void> {
  try {
    await merrowClearApiKey();
  } finally {
    invalidateMerrowStatusCache();
  }
}
