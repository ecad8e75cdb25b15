// Test support: each test of the usage code collects the trace lines it causes, with the
// console's copy of them silenced.
import { afterEach, beforeEach, vi } from "vitest";
import { setUsageTraceSink } from "./trace";

/** The lines of the running test; emptied before each test. */
export function captureUsageTrace(): string[] {
  const lines: string[] = [];
  beforeEach(() => {
    lines.length = 0;
    vi.spyOn(console, "info").mockImplementation(() => {});
    setUsageTraceSink((line) => lines.push(line));
  });
  afterEach(() => vi.restoreAllMocks());
  return lines;
}
