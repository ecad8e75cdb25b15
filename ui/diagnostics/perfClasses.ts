// Which part of the application a span's time belongs to, tested in table order on its name, and
// the summary totals per class that the console prints and `tavikPerf.classify` returns.
import { twoDecimals } from "../common/perfTrace";
import type { PerfSummaryEntry } from "./perfAggregator";

type PerfSpanClass = "ipc" | "playback" | "ui" | "native" | "other";

export interface PerfClassification {
  class: PerfSpanClass;
  label: string;
  hint: string;
}

const CLASSES: { test: (name: string) => boolean; classification: PerfClassification }[] = [
  {
    test: (name) => ["ipc.", "editor.getTranscript", "editor.parseRawJson"].some((mark) => name.includes(mark)),
    classification: { class: "ipc", label: "IPC / payload", hint: "Command payloads dominate — send less per call or load heavy columns lazily." },
  },
  {
    test: (name) => ["playhead.", "segmentList.", "waveform.redraw"].some((mark) => name.startsWith(mark)),
    classification: { class: "playback", label: "Playback / transcript UI", hint: "Playhead or waveform paint — isolate subscriptions and reduce DOM work." },
  },
  {
    test: (name) => ["main.longtask", "editor.mount", "editor.blocksReady"].some((mark) => name.startsWith(mark)),
    classification: { class: "ui", label: "UI main thread", hint: "Main-thread work — check long tasks and list re-renders." },
  },
  {
    test: (name) => ["decode_blocking", "ffmpeg", "peaks", "activity_scan"].some((mark) => name.toLowerCase().includes(mark)),
    classification: { class: "native", label: "core background work", hint: "FFmpeg, peaks decode, or VAD — expect CPU use during ingest." },
  },
];

const OTHER: PerfClassification = { class: "other", label: "Other", hint: "Inspect span metadata in perf-trace.jsonl." };

export function classifyPerfSpan(name: string): PerfClassification {
  return CLASSES.find((c) => c.test(name))?.classification ?? OTHER;
}

export function classifyPerfSummary(entries: readonly PerfSummaryEntry[]) {
  const byClass: Partial<Record<PerfSpanClass, { count: number; totalMs: number }>> = {};
  const top = entries.map((entry) => ({ ...entry, ...classifyPerfSpan(entry.name) })).sort((a, b) => b.totalMs - a.totalMs);
  for (const entry of top) {
    const totals = (byClass[entry.class] ??= { count: 0, totalMs: 0 });
    totals.count += entry.count;
    totals.totalMs = twoDecimals(totals.totalMs + entry.totalMs);
  }
  return { byClass, top };
}
