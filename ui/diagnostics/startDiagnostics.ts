import { LOCAL_KEYS, readFlag } from "../common/storage";
import { setPerfTraceEnabled } from "../common/perfTrace";
import { setUsageTraceSink } from "./usageTrace";

/**
 * Runs while the entry module loads. Perf tracing follows the stored switch (read once per page);
 * the sinks that will hand perf events and usage lines to the core come with the diagnostics
 * views, so for now both keep nothing.
 */
export function startDiagnostics(): void {
  setPerfTraceEnabled(readFlag(LOCAL_KEYS.perf));
  setUsageTraceSink(() => {});
}
