// Perf tracing of the interface. Spans go to whatever sink is installed and, with none, are
// dropped. A span's value: name, category ("ui" unless given), start and end in Unix ms, the
// duration to two decimals, the transcript when given and the details only when there are some.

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

const twoDecimals = (ms: number) => Math.round(ms * 100) / 100;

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
  /** A window of frame statistics: {name, windowMs, frames, slowFrames, p95Ms, transcriptId?}. */
  emitFrame(value: FrameWindow): void {
    if (enabled) emit({ kind: "timing.frame", value: { ...value } });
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

export interface FrameWindow {
  name: string;
  windowMs: number;
  frames: number;
  slowFrames: number;
  p95Ms: number;
  transcriptId?: string;
}

const FRAME_WINDOW_MS = 5000;
const SLOW_FRAME_MS = 16;

export interface FrameSampler {
  /** One frame's cost in milliseconds. */
  sample(frameMs: number): void;
  /** Sends the window so far (the loop stopped). */
  flush(): void;
}

/**
 * Frame costs of one animation loop gathered into 5000 ms windows; each window becomes one
 * "timing.frame" event with its frame count, the frames over 16 ms and the 95th percentile.
 */
export function createFrameSampler(name: string, options: { transcriptId?: string; windowMs?: number } = {}): FrameSampler {
  const windowMs = options.windowMs ?? FRAME_WINDOW_MS;
  let costs: number[] = [];
  let windowStart = monotonicNow();
  const flush = () => {
    if (costs.length > 0) {
      const sorted = [...costs].sort((a, b) => a - b);
      const p95 = sorted[Math.min(sorted.length - 1, Math.ceil(sorted.length * 0.95) - 1)];
      perfTrace.emitFrame({
        name,
        windowMs,
        frames: costs.length,
        slowFrames: costs.filter((c) => c > SLOW_FRAME_MS).length,
        p95Ms: twoDecimals(p95),
        ...(options.transcriptId !== undefined ? { transcriptId: options.transcriptId } : {}),
      });
    }
    costs = [];
    windowStart = monotonicNow();
  };
  return {
    sample(frameMs) {
      if (perfTrace.isEnabled() && Number.isFinite(frameMs)) costs.push(frameMs);
      if (monotonicNow() - windowStart >= windowMs) flush();
    },
    flush,
  };
}
