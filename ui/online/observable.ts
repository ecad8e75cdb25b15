// A small shared record for the cloud side's state (sync state, admin mode, the summary dialog):
// a snapshot, a subscription that answers its own undo, and a setter that merges fields and tells
// every listener at once, in the caller's turn.

type Listener = () => void;

export interface Observable<T extends object> {
  get(): T;
  set(patch: Partial<T>): void;
  subscribe(listener: Listener): () => void;
}

export function createObservable<T extends object>(initial: T): Observable<T> {
  let state = initial;
  const listeners = new Set<Listener>();
  return {
    get: () => state,
    set(patch) {
      // a new object per change, so snapshot readers (useSyncExternalStore) see the change
      state = { ...state, ...patch };
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}
