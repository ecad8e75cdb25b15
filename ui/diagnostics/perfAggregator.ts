// The aggregation behind the perf worker: a ring of the newest 8192 events on their way to the
// core, and per-name statistics kept for the life of the worker. Plain logic, no worker API, so
// the worker module stays a thin loop around it.
import { type PerfEvent, p95OfSorted, twoDecimals } from "../common/perfTrace";

export const RING_SLOTS = 8192;
const KEPT_DURATIONS = 200;
const SUMMARY_TOP = 40;

/** What the page posts to the worker for every span and frame. */
export interface PerfWorkerMessage extends PerfEvent {
  type: "span" | "frame";
}

export interface PerfSummaryEntry {
  name: string;
  count: number;
  totalMs: number;
  maxMs: number;
  p95Ms: number;
}

export interface PerfFlush {
  type: "flush";
  events: PerfEvent[];
  summary: PerfSummaryEntry[];
  dropped: number;
}

interface NameStats {
  count: number;
  totalMs: number;
  maxMs: number;
  durations: number[];
}

function isWorkerMessage(message: unknown): message is PerfWorkerMessage {
  if (typeof message !== "object" || message === null) return false;
  const { type, kind, value } = message as Record<string, unknown>;
  const known = (type === "span" && kind === "timing.span") || (type === "frame" && kind === "timing.frame");
  return known && typeof value === "object" && value !== null;
}

export function createPerfAggregator() {
  const ring: PerfEvent[] = new Array(RING_SLOTS);
  let oldest = 0;
  let size = 0;
  let dropped = 0;
  const stats = new Map<string, NameStats>();

  function keep(event: PerfEvent): void {
    if (size < RING_SLOTS) {
      ring[(oldest + size) % RING_SLOTS] = event;
      size += 1;
    } else {
      ring[oldest] = event;
      oldest = (oldest + 1) % RING_SLOTS;
      dropped += 1;
    }
  }

  function count(name: string, durationMs: number): void {
    const entry = stats.get(name) ?? { count: 0, totalMs: 0, maxMs: 0, durations: [] };
    stats.set(name, entry);
    entry.count += 1;
    entry.totalMs += durationMs;
    entry.maxMs = Math.max(entry.maxMs, durationMs);
    if (entry.durations.length < KEPT_DURATIONS) entry.durations.push(durationMs);
  }

  function summary(): PerfSummaryEntry[] {
    return [...stats.entries()]
      .sort(([, a], [, b]) => b.totalMs - a.totalMs)
      .slice(0, SUMMARY_TOP)
      .map(([name, s]) => ({
        name,
        count: s.count,
        totalMs: twoDecimals(s.totalMs),
        maxMs: twoDecimals(s.maxMs),
        p95Ms: twoDecimals(p95OfSorted([...s.durations].sort((a, b) => a - b))),
      }));
  }

  return {
    /** Takes one message from the page; anything that is no span or frame is ignored. */
    record(message: unknown): void {
      if (!isWorkerMessage(message)) return;
      const value = message.value;
      const name = typeof value.name === "string" ? value.name : "unknown";
      const measured = message.type === "span" ? value.durationMs : value.p95Ms;
      keep({ kind: message.kind, value });
      count(name, typeof measured === "number" && Number.isFinite(measured) ? measured : 0);
    },
    /** The buffered events oldest first, with the summary; null when there is nothing to say. */
    flush(): PerfFlush | null {
      if (size === 0 && dropped === 0) return null;
      const events = Array.from({ length: size }, (_, i) => ring[(oldest + i) % RING_SLOTS]);
      const flushed: PerfFlush = { type: "flush", events, summary: summary(), dropped };
      ring.fill(undefined as unknown as PerfEvent);
      oldest = 0;
      size = 0;
      dropped = 0;
      return flushed;
    },
  };
}
