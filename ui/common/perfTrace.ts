// Perf tracing of the interface. Spans and frame statistics go to whatever sink is installed and,
// with none, are dropped. A span's value: name, category ("ui" unless given), start and end in Unix
// ms, the duration to two decimals, the transcript when given and the details only when there are
// some. A frame value sums up one window of an animation loop (see `createFrameSampler`).

export interface PerfSpanOptions {
  startedAt?: number;
  category?: string;
  transcriptId?: string;
  meta?: Record<string, unknown>;
}

export interface PerfEvent {
  kind: "timing.span" | "timing.frame";
  value: Record<string, unknown>;
}

export type PerfSink = (event: PerfEvent) => void;

let enabled = true;
let sink: PerfSink | undefined;

export function setPerfTraceEnabled(on: boolean): void {
  enabled = on;
}

export function setPerfTraceSink(next?: PerfSink): void {
  sink = next;
}

function emit(event: PerfEvent): void {
  if (!enabled || !sink) return;
  try {
    sink(event);
  } catch {
    // a broken sink must never break the traced work
  }
}

// Durations come from the monotonic clock; the span's two times are wall-clock Unix ms.
function monotonicNow(): number {
  return globalThis.performance?.now() ?? Date.now();
}

export const twoDecimals = (ms: number) => Math.round(ms * 100) / 100;

/** The 95th percentile of durations sorted ascending: the element at min(n − 1, ⌊0.95 n⌋); 0 for none. */
export function p95OfSorted(sorted: readonly number[]): number {
  if (sorted.length === 0) return 0;
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))];
}

/** One window of an animation loop: its length, how many frames ran and how many were slow. */
export interface FrameWindow {
  windowMs: number;
  frames: number;
  slowFrames: number;
  p95Ms: number;
}

function spanValue(name: string, durationMs: number, options: PerfSpanOptions): Record<string, unknown> {
  const duration = Number.isFinite(durationMs) && durationMs > 0 ? durationMs : 0;
  const startedAt = options.startedAt ?? Date.now() - duration;
  const value: Record<string, unknown> = {
    name,
    category: options.category ?? "ui",
    startedAt,
    endedAt: startedAt + duration,
    durationMs: twoDecimals(duration),
  };
  if (options.transcriptId !== undefined) value.transcriptId = options.transcriptId;
  if (options.meta && Object.keys(options.meta).length > 0) value.meta = options.meta;
  return value;
}

export interface PerfSpan {
  end(extraMeta?: Record<string, unknown>): void;
}

export const perfTrace = {
  isEnabled: (): boolean => enabled,
  emitSpan(name: string, durationMs: number, options: PerfSpanOptions = {}): void {
    if (enabled) emit({ kind: "timing.span", value: spanValue(name, durationMs, options) });
  },
  start(name: string, options: PerfSpanOptions = {}): PerfSpan {
    const startedAt = Date.now();
    const begun = monotonicNow();
    let open = true;
    return {
      end(extraMeta) {
        if (!open) return;
        open = false;
        const meta = extraMeta ? { ...options.meta, ...extraMeta } : options.meta;
        perfTrace.emitSpan(name, monotonicNow() - begun, { ...options, startedAt, meta });
      },
    };
  },
  emitFrame(name: string, window: FrameWindow, options: { transcriptId?: string } = {}): void {
    if (!enabled) return;
    const value: Record<string, unknown> = { name, ...window };
    if (options.transcriptId !== undefined) value.transcriptId = options.transcriptId;
    emit({ kind: "timing.frame", value });
  },
  markMilestone(name: string, options: PerfSpanOptions = {}): void {
    perfTrace.emitSpan(name, 0, options);
  },
  async withTrace<T>(name: string, options: PerfSpanOptions, work: () => Promise<T>): Promise<T> {
    const span = perfTrace.start(name, options);
    try {
      return await work();
    } finally {
      span.end();
    }
  },
};

/**
 * Runs the operation inside one span, sent whether it resolves or rejects; rejections pass on.
 * @public
 */
export function withPerfTrace<T>(name: string, work: () => Promise<T>, context: Omit<PerfSpanOptions, "startedAt"> = {}): Promise<T> {
  return perfTrace.withTrace(name, context, work);
}

const FRAME_WINDOW_MS = 5000;
const SLOW_FRAME_MS = 16;

export interface FrameSampler {
  /** One frame of the loop took this long; a window that has run its length is sent. */
  record(frameMs: number): void;
  /** Sends the open window, if it holds frames (the loop stopped). */
  flush(): void;
}

export interface FrameSamplerOptions {
  transcriptId?: string;
  windowMs?: number;
  /** Monotonic milliseconds; the performance clock unless a test gives its own. */
  now?: () => number;
}

/**
 * Times the frames of one animation loop ("playhead.rAF", "waveform.redraw", …) in windows of
 * 5000 ms and sends each window as one "timing.frame": frame count, frames over 16 ms, p95.
 * While tracing is off a sampler keeps nothing.
 * @public
 */
export function createFrameSampler(name: string, options: FrameSamplerOptions = {}): FrameSampler {
  const windowMs = options.windowMs ?? FRAME_WINDOW_MS;
  const now = options.now ?? monotonicNow;
  let durations: number[] = [];
  let windowStart = 0;

  function flush(): void {
    if (durations.length === 0) return;
    const sorted = durations.sort((a, b) => a - b);
    perfTrace.emitFrame(
      name,
      {
        windowMs: twoDecimals(now() - windowStart),
        frames: sorted.length,
        slowFrames: sorted.filter((ms) => ms > SLOW_FRAME_MS).length,
        p95Ms: twoDecimals(p95OfSorted(sorted)),
      },
      { transcriptId: options.transcriptId },
    );
    durations = [];
  }

  return {
    record(frameMs) {
      if (!enabled || !Number.isFinite(frameMs)) return;
      if (durations.length === 0) windowStart = now();
      durations.push(Math.max(0, frameMs));
      if (now() - windowStart >= windowMs) flush();
    },
    flush,
  };
}
