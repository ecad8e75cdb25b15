// Readers that follow the playhead read it after it moved, never by polling: a reader asking for
// every animation frame kept the web view drawing frames while the editor stood at rest.

/** Every write of the playhead time (each frame while playing, each seek), and its reading. */
export interface PlayheadSource {
  subscribe(listener: () => void): () => void;
  read(): number;
  /** How many seeks the page has made so far: a reader tells a jump from a long step by it. */
  seeks(): number;
}

/**
 * Calls `onMove(time, now)` once after each run of writes of the playhead (in a microtask, so in
 * the frame that wrote it, with the latest time), and once at the start; `onMove` answers true to
 * be called again in the next animation frame though nothing moved (it holds a value back for now).
 * Answers the function that stops it.
 */
export function onPlayheadMoves(source: PlayheadSource, onMove: (time: number, now: number) => boolean | void): () => void {
  let queued = false;
  let frame = 0;
  let stopped = false;
  const run = () => {
    queued = false;
    cancelAnimationFrame(frame);
    frame = 0;
    if (stopped) return;
    if (onMove(source.read(), performance.now()) === true) frame = requestAnimationFrame(run);
  };
  const queue = () => {
    if (queued) return;
    queued = true;
    queueMicrotask(run);
  };
  const unsubscribe = source.subscribe(queue);
  queue();
  return () => {
    stopped = true;
    unsubscribe();
    cancelAnimationFrame(frame);
  };
}
