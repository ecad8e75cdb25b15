// Perf tracing of the page, installed once when the entry module loads: spans and frames go to
// the aggregation worker, its flushes to the core's perf trace in batches and its summaries to
// the console. The stored switch "tavik:perf" is read once; a change takes effect on reload.
import { appendPerfEvents, getTranscriptPerfLogPath, openPathInDefaultApp } from "../client";
import { type PerfEvent, perfTrace, setPerfTraceEnabled, setPerfTraceSink } from "../common/perfTrace";
import { LOCAL_KEYS, readFlag } from "../common/storage";
import type { PerfFlush } from "./perfAggregator";
import { classifyPerfSummary } from "./perfClasses";
import { installPerfConsole } from "./perfConsole";
import { createPerfQueue } from "./perfQueue";

const SUMMARY_EVERY_MS = 1000;
const SUMMARY_LINES = 8;
const LONG_TASK_MS = 50;

let installed = false;

function startWorker(): Worker | undefined {
  if (typeof Worker !== "function") return undefined;
  try {
    return new Worker(new URL("./perfAggregator.worker.ts", import.meta.url), { type: "module", name: "perfAggregator" });
  } catch (error) {
    console.warn("[tavik:perf] worker unavailable", error);
    return undefined;
  }
}

function summaryLogger() {
  let lastAt = Number.NEGATIVE_INFINITY;
  return (flushed: PerfFlush) => {
    if (flushed.summary.length === 0 || Date.now() - lastAt < SUMMARY_EVERY_MS) return;
    lastAt = Date.now();
    const top = flushed.summary.slice(0, SUMMARY_LINES);
    console.info("[tavik:perf] summary", top);
    console.info("[tavik:perf] buckets", classifyPerfSummary(flushed.summary).byClass);
    if (flushed.dropped > 0) console.warn(`[tavik:perf] worker dropped ${flushed.dropped} events`);
  };
}

// Where the browser reports long tasks (WebKit does not), each becomes a "main.longtask" span.
function observeLongTasks(): void {
  if (typeof PerformanceObserver !== "function" || !PerformanceObserver.supportedEntryTypes?.includes("longtask")) return;
  try {
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        if (entry.duration < LONG_TASK_MS) continue;
        perfTrace.emitSpan("main.longtask", entry.duration, {
          category: "ui",
          meta: { entryType: entry.entryType, name: entry.name || "longtask" },
        });
      }
    }).observe({ type: "longtask", buffered: true });
  } catch {
    // an observer the browser refuses observes nothing
  }
}

/** Idempotent; with "tavik:perf" = "0" only switches the perf trace off. */
export function initPerfTracing(): void {
  if (installed) return;
  installed = true;
  const on = readFlag(LOCAL_KEYS.perf);
  setPerfTraceEnabled(on);
  if (!on) return;

  const queue = createPerfQueue(appendPerfEvents);
  let worker = startWorker();
  if (worker) {
    const logSummary = summaryLogger();
    worker.addEventListener("message", (message: MessageEvent<PerfFlush>) => {
      if (message.data?.type !== "flush") return;
      queue.push(message.data.events);
      logSummary(message.data);
    });
    // A worker whose script cannot load fails after construction: later events go to the queue.
    worker.addEventListener("error", (error) => {
      console.warn("[tavik:perf] worker unavailable", error.message);
      worker?.terminate();
      worker = undefined;
    });
  }
  setPerfTraceSink((event: PerfEvent) => {
    if (event.kind !== "timing.span" && event.kind !== "timing.frame") return;
    if (worker) worker.postMessage({ type: event.kind === "timing.span" ? "span" : "frame", kind: event.kind, value: event.value });
    else queue.push([{ kind: event.kind, value: event.value }]);
  });
  observeLongTasks();
  installPerfConsole();
}

/**
 * Opens the transcript's own perf trace in the desktop's default application; failures go to the caller.
 * @public
 */
export async function openTranscriptPerfLog(transcriptId: string): Promise<void> {
  const path = await getTranscriptPerfLogPath(transcriptId);
  await openPathInDefaultApp(path);
}
