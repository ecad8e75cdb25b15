// The usage trace: every accounting decision as one text line, written to the console and handed
// to a sink. Each loaded copy of the package (the worker's, the page's) sets its own sink once,
// which sends the line to the core's usage trace without waiting for it.
import { invoke } from "../../../ui/client";

export interface UsageTraceContext {
  transcriptId?: string | null;
  stepId?: string | null;
  predictionId?: string | null;
}

export type UsageTraceSink = (line: string, context: UsageTraceContext) => void;

const DATA_TEXT_LIMIT = 1200;

let sink: UsageTraceSink | undefined;
let coreSinkInstalled = false;

export function setUsageTraceSink(next?: UsageTraceSink): void {
  sink = next;
}

function dataText(data: Record<string, unknown>): string {
  let text: string;
  try {
    text = JSON.stringify(data) ?? String(data);
  } catch {
    text = String(data);
  }
  return text.length > DATA_TEXT_LIMIT ? `${text.slice(0, DATA_TEXT_LIMIT)}… (${text.length} chars)` : text;
}

export function usageTraceLine(tag: string, message: string, data?: Record<string, unknown>, context: UsageTraceContext = {}): string {
  let line = `[tavik:usage] ${tag}`;
  if (context.transcriptId) line += ` transcript=${context.transcriptId}`;
  if (context.stepId) line += ` step=${context.stepId}`;
  if (context.predictionId) line += ` prediction=${context.predictionId}`;
  line += ` — ${message}`;
  if (data && typeof data === "object" && Object.keys(data).length > 0) line += ` ${dataText(data)}`;
  return line;
}

export function usageTraceLog(tag: string, message: string, data?: Record<string, unknown>, context: UsageTraceContext = {}): void {
  const line = usageTraceLine(tag, message, data, context);
  console.info(line);
  try {
    sink?.(line, context);
  } catch {
    // tracing never fails the traced work
  }
}

function sendToCoreTrace(line: string, context: UsageTraceContext): void {
  invoke("append_usage_trace_log", { line, transcriptId: context.transcriptId ?? null }).catch((error: unknown) => {
    console.warn("[tavik:usage] append_usage_trace_log failed", error);
  });
}

/** Points this copy's trace at the core's usage trace; later calls change nothing. */
export function installUsageTraceSink(): void {
  if (coreSinkInstalled) return;
  coreSinkInstalled = true;
  setUsageTraceSink(sendToCoreTrace);
}

installUsageTraceSink();
