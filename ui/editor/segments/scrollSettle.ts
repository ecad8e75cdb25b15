// When a moving list has settled: the settle time has passed since the last move, and then a frame
// came without a scroll. When frames take longer than the settle time (a busy machine, or a frame
// that mounts many rows), the timer alone fires between two scrolled frames, and the work it starts
// makes the next frame slower still.

export interface ScrollSettle {
  /** The list moved (a scroll, a wheel, a change that asks for the settle): the wait starts again. */
  moved(): void;
  cancel(): void;
}

export function createScrollSettle(settleMs: number, onSettle: () => void): ScrollSettle {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let frame = 0;
  const cancel = () => {
    clearTimeout(timer);
    cancelAnimationFrame(frame);
    timer = undefined;
    frame = 0;
  };
  return {
    moved() {
      cancel();
      timer = setTimeout(() => {
        timer = undefined;
        frame = requestAnimationFrame(() => {
          frame = 0;
          onSettle();
        });
      }, settleMs);
    },
    cancel,
  };
}

/** The window's scroll, wheel and touch-move events, each before any page handler of its own. */
export function listenWindowScrolls(onScroll: (event: Event) => void): () => void {
  const options = { capture: true, passive: true };
  for (const name of ["scroll", "wheel", "touchmove"]) window.addEventListener(name, onScroll, options);
  return () => {
    for (const name of ["scroll", "wheel", "touchmove"]) window.removeEventListener(name, onScroll, options);
  };
}
