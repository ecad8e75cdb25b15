// The core's perf trace, as the interface's diagnostics feed and open it.
import type { PerfEvent } from "../common/perfTrace";
import { invoke } from "./transport";

/** Untimed on purpose: a span for every batch would feed the trace with its own delivery. */
export const appendPerfEvents = (events: PerfEvent[]) => invoke<void>("append_perf_events", { events });
export const getTranscriptPerfLogPath = (transcriptId: string) => invoke<string>("get_transcript_perf_log_path", { transcriptId });
