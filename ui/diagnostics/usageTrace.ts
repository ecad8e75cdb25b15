// The usage-trace sink: recipe-engine usage lines are handed to it. Until the diagnostics
// views exist the interface installs a sink that keeps nothing.

export type UsageTraceSink = (line: string, context: { transcriptId?: string }) => void;

let sink: UsageTraceSink | undefined;

export function setUsageTraceSink(next?: UsageTraceSink): void {
  sink = next;
}

/** @public */
export function usageTraceLog(line: string, context: { transcriptId?: string } = {}): void {
  try {
    sink?.(line, context);
  } catch {
    // tracing never fails the traced work
  }
}
