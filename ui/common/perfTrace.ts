// Perf tracing of the interface. Until the diagnostics views and their aggregation worker exist,
// spans go to whatever sink is installed and, with none, are dropped: nothing is recorded yet.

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

function now(): number {
  return globalThis.performance?.now() ?? Date.now();
}

export interface PerfSpan {
  end(extraMeta?: Record<string, unknown>): void;
}

export const perfTrace = {
  isEnabled: (): boolean => enabled,
  emitSpan(name: string, durationMs: number, options: PerfSpanOptions = {}): void {
    emit({ kind: "timing.span", value: { name, durationMs, ...options } });
  },
  start(name: string, options: PerfSpanOptions = {}): PerfSpan {
    const startedAt = now();
    let open = true;
    return {
      end(extraMeta) {
        if (!open) return;
        open = false;
        const meta = extraMeta ? { ...options.meta, ...extraMeta } : options.meta;
        perfTrace.emitSpan(name, now() - startedAt, { ...options, startedAt: Date.now(), meta });
      },
    };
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
