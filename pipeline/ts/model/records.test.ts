import { afterEach, describe, expect, it, vi } from "vitest";
import { createStepInput, createStepOutput } from "./records";

afterEach(() => vi.restoreAllMocks());

describe("step input and output", () => {
  it("an input copies only its listed options", () => {
    const input = createStepInput([1], { stepId: "s", executionId: "t", metadata: { a: 1 }, extra: true } as never);
    expect(input).toEqual({ data: [1], stepId: "s", executionId: "t", metadata: { a: 1 }, timestamp: expect.any(Date) });
  });

  const outputs: { what: string; error?: string; data: unknown; success: boolean; line: RegExp; summary?: string }[] = [
    // an empty error is no error
    { what: "empty error", error: "", data: "x", success: true, line: / \[s\] Step succeeded in 12ms$/ },
    { what: "list data", data: [1, 2, 3], success: true, line: / \[s\] Step succeeded in 12ms$/, summary: "items=3" },
    { what: "error", error: "no audio", data: null, success: false, line: / \[s\] Step failed: no audio$/ },
  ];
  it.each(outputs)("$what", ({ error, data, success, line, summary }) => {
    const log = vi.spyOn(console, "log").mockImplementation(() => {});
    const fail = vi.spyOn(console, "error").mockImplementation(() => {});
    const output = createStepOutput(data, { stepId: "s", processingTime: 12, error, metadata: { m: 1 } });
    expect(output.success).toBe(success);
    expect("error" in output).toBe(!success);
    const [text, details] = (success ? log : fail).mock.calls[0] as [string, Record<string, unknown>];
    expect(text).toMatch(line);
    expect(text.startsWith(output.timestamp.toISOString())).toBe(true);
    expect(details.meta).toEqual({ m: 1 });
    expect(details.dataSummary).toBe(summary);
  });

  it("no step id and no time read as empty brackets and N/A", () => {
    const log = vi.spyOn(console, "log").mockImplementation(() => {});
    createStepOutput({});
    expect(log.mock.calls[0][0]).toMatch(/ \[\] Step succeeded in N\/Ams$/);
  });
});
