// Everything on the page that holds a change the store lacks and waits (on a timer) to write it:
// the segment editors' typing, the words' write-back, the edit history, the notes. Leaving the
// page, closing the window and quitting write them all at once and wait for the writes.

type Flush = () => unknown;

/** The holders with a change waiting, each with what writes it now. */
const waiting = new Map<object, Flush>();

/** `holder` holds a change that `flush` writes now (it replaces an earlier flush of the holder). */
export function markPending(holder: object, flush: Flush): void {
  waiting.set(holder, flush);
}

/** `holder` has nothing waiting any more (its change went out, or was dropped). */
export function clearPending(holder: object): void {
  waiting.delete(holder);
}

/** A flush can hand its change to another holder (typing becomes words, words a history entry): a few rounds take them all. */
const MAX_ROUNDS = 8;

/**
 * Writes every change still waiting and resolves once those writes have settled (a refused write
 * is logged where it is made, and does not stop the others).
 */
export async function flushPendingWrites(): Promise<void> {
  const writes: unknown[] = [];
  for (let round = 0; round < MAX_ROUNDS && waiting.size > 0; round += 1) {
    const due = [...waiting.values()];
    waiting.clear();
    for (const flush of due) {
      try {
        writes.push(flush());
      } catch (error) {
        console.error("[tavik:fe] a pending write failed", error);
      }
    }
  }
  await Promise.allSettled(writes);
}

/**
 * One write that waits `delayMs` after the last `schedule` (an autosave), and goes out at once on
 * `flush` (the editor unmounts, the window closes).
 */
export class DelayedWrite {
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(
    private readonly write: () => unknown,
    private readonly delayMs: number,
  ) {}

  get isPending(): boolean {
    return this.timer !== undefined;
  }

  schedule(): void {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.flush(), this.delayMs);
    markPending(this, () => this.flush());
  }

  /** Writes now when a write is waiting; answers what the write answered (undefined when none waited). */
  flush(): unknown {
    if (this.timer === undefined) return undefined;
    this.cancel();
    return this.write();
  }

  cancel(): void {
    clearTimeout(this.timer);
    this.timer = undefined;
    clearPending(this);
  }
}
