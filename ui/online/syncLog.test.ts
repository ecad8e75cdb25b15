// How the sync log writes values and failures.
import { describe, expect, it } from "vitest";
import { describeValue, failureRecord, SyncStepError, syncLine } from "./syncLog";

const circular: Record<string, unknown> = {};
circular.self = circular;

describe("describeValue", () => {
  it.each([
    { value: undefined, text: "undefined" },
    { value: null, text: "null" },
    { value: "plain", text: "plain" },
    { value: 12.5, text: "12.5" },
    { value: false, text: "false" },
    { value: { a: [1, "b"] }, text: '{"a":[1,"b"]}' },
    { value: circular, text: "[value not JSON-serializable]" },
    { value: 10n, text: "[value not JSON-serializable]" },
  ])("$text", ({ value, text }) => {
    expect(describeValue(value)).toBe(text);
  });

  it("cuts JSON beyond 16000 characters and names the full length", () => {
    const long = "x".repeat(20_000);
    const json = JSON.stringify(long);
    expect(describeValue([long])).toBe(`${`[${json}]`.slice(0, 16_000)}… (truncated from ${json.length + 2} chars)`);
    // 16000 characters exactly are kept whole
    const fits = "y".repeat(16_000 - 4);
    expect(describeValue([fits])).toBe(`["${fits}"]`);
  });

  it("an error gives its name, message and the first 8 lines of its stack", () => {
    const error = new TypeError("bad");
    error.stack = ["TypeError: bad", ...Array.from({ length: 10 }, (_, i) => `    at f${i}`)].join("\n");
    const lines = describeValue(error).split("\n");
    expect(lines[0]).toBe("TypeError: bad");
    expect(lines.slice(1)).toEqual(error.stack.split("\n").slice(0, 8));
    const bare = new Error("no stack");
    bare.stack = undefined;
    expect(describeValue(bare)).toBe("Error: no stack");
  });
});

describe("failureRecord", () => {
  const plain = new Error("boom");
  plain.stack = "Error: boom\n    at g";
  it.each([
    { failure: "unauthorized", record: { kind: "string", message: "unauthorized" } },
    { failure: plain, record: { kind: "Error", name: "Error", message: "boom", stack: "Error: boom\n    at g" } },
    { failure: { error: "x", code: 3 }, record: { kind: "object", message: "x", keys: ["error", "code"], raw: '{"error":"x","code":3}' } },
    // the first present member decides, text or not
    { failure: { message: 5, error: "x" }, record: { kind: "object", message: undefined, keys: ["message", "error"], raw: '{"message":5,"error":"x"}' } },
    { failure: circular, record: { kind: "object", message: undefined, keys: ["self"], raw: "[object not JSON-serializable]" } },
    { failure: 42, record: { kind: "other", value: "42" } },
    { failure: undefined, record: { kind: "other", value: "undefined" } },
  ])("$record.kind: $failure", ({ failure, record }) => {
    expect(failureRecord(failure)).toEqual(record);
  });

  it("a step error names its step and wraps the inner failure's record", () => {
    const error = new SyncStepError("manifest", "unauthorized");
    expect(error).toBeInstanceOf(Error);
    expect(error.name).toBe("SyncStepError");
    expect(error.message).toBe("manifest — unauthorized");
    expect(error.original).toBe("unauthorized");
    expect(failureRecord(error)).toEqual({ kind: "SyncStepError", step: "manifest", message: "manifest — unauthorized", inner: { kind: "string", message: "unauthorized" } });
    expect(new SyncStepError("push", plain).message).toBe("push — boom");
    expect(new SyncStepError("push", { a: 1 }).message).toBe("push — [object Object]");
  });
});

it("a log line: the prefix, the message, then each value after a bar", () => {
  expect(syncLine("handshake OK", [{ keyCount: 1 }, "x"])).toBe('[tavik:sync] handshake OK | {"keyCount":1} | x');
  expect(syncLine("sync completed successfully", [])).toBe("[tavik:sync] sync completed successfully");
});
