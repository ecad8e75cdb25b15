/**
 * One request per key at a time: callers asking while one is pending share it, and the entry
 * goes once it settles (unless a newer request has taken the key meanwhile).
 */
export function shareInFlight<T>(pending: Map<string, Promise<T>>, key: string, start: () => Promise<T>): Promise<T> {
  const existing = pending.get(key);
  if (existing) return existing;
  const request = start().finally(() => {
    if (pending.get(key) === request) pending.delete(key);
  });
  pending.set(key, request);
  return request;
}
