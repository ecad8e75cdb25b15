import { LOCAL_KEYS, readFlag } from "../common/storage";
import { setPerfTraceEnabled } from "../common/perfTrace";
import { installUsageTraceSink } from "../../pipeline/ts/usage/trace";

/**
 * Runs while the entry module loads. Perf tracing follows the stored switch (read once per page);
 * the usage trace of this page's copy of the recipe package goes to the core's usage trace. The
 * sink that hands perf events to the core comes with the diagnostics views.
 */
export function startDiagnostics(): void {
  setPerfTraceEnabled(readFlag(LOCAL_KEYS.perf));
  installUsageTraceSink();
}
