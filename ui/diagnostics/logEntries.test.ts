import { describe, expect, it } from "vitest";
import { appendLogEntry, coreLogLine, exportLastNLogs, getLogSourceTag, type LogEntry, logMessage, stripTerminalEscapes } from "./logEntries";

// Tests run in Australia/Sydney: local times are read there.
const at = (iso: string) => new Date(iso);

describe("log list", () => {
  it("the 501st entry drops the first", () => {
    let list: LogEntry[] = [];
    for (let i = 1; i <= 501; i++) list = appendLogEntry(list, { level: "log", message: `m${i}`, timestamp: at("2026-01-01T00:00:00Z") });
    expect(list).toHaveLength(500);
    expect(list[0].message).toBe("m2");
    expect(list.at(-1)?.message).toBe("m501");
  });

  it("the last 10 of 3 entries export as 3 lines, oldest first", () => {
    const entries: LogEntry[] = [
      { level: "info", message: "[tavik:fe] started", timestamp: at("2026-01-01T00:00:01.005Z") },
      { level: "warn", message: "[tavik:be] ffmpeg slow", timestamp: at("2026-01-01T00:10:02.120Z") },
      { level: "error", message: "[tavik:usage] update_transcript_usage_ledger failed", timestamp: at("2026-01-01T09:59:59.999Z") },
    ];
    expect(exportLastNLogs(entries, 10).split("\n")).toEqual([
      "[11:00:01.005] [FE] [info] [tavik:fe] started",
      "[11:10:02.120] [Core] [warn] [tavik:be] ffmpeg slow",
      "[20:59:59.999] [Core] [error] [tavik:usage] update_transcript_usage_ledger failed",
    ]);
    expect(exportLastNLogs(entries, 1)).toBe("[20:59:59.999] [Core] [error] [tavik:usage] update_transcript_usage_ledger failed");
    expect(exportLastNLogs([], 500)).toBe("");
  });

  const tags: [string, string][] = [
    ["[tavik:audio] decoded", "Core"],
    ["[tavik:usage] update_transcript_usage_ledger ok", "Core"],
    // other usage lines are the interface's own
    ["[tavik:usage] parse_cost — estimated", "FE"],
    ["plain text", "FE"],
  ];
  it.each(tags)("%s is tagged %s", (message, tag) => expect(getLogSourceTag(message)).toBe(tag));

  it("console arguments become one line", () => {
    const looped: Record<string, unknown> = {};
    looped.self = looped;
    expect(logMessage(["[tavik:perf] summary", [{ name: "a" }], 3, undefined, new Error("boom"), looped])).toBe(
      '[tavik:perf] summary [{"name":"a"}] 3 undefined Error: boom [object Object]',
    );
  });
});

describe("core log events", () => {
  const cases: { payload: unknown; line: ReturnType<typeof coreLogLine> }[] = [
    { payload: { level: 1, message: "trace" }, line: { level: "log", message: "trace" } },
    { payload: { level: 2, message: "d" }, line: { level: "debug", message: "d" } },
    { payload: { level: 3, message: "\u001b[32mINFO\u001b[0m ready" }, line: { level: "info", message: "INFO ready" } },
    { payload: { level: 4, message: "w" }, line: { level: "warn", message: "w" } },
    { payload: { level: 5, message: "e" }, line: { level: "error", message: "e" } },
    // unknown levels are not written
    { payload: { level: 6, message: "x" }, line: null },
    { payload: { message: "x" }, line: null },
    { payload: null, line: null },
  ];
  it.each(cases)("$payload", ({ payload, line }) => expect(coreLogLine(payload)).toEqual(line));

  it("terminal sequences go, the text stays", () => {
    expect(stripTerminalEscapes("\u001b[1;31mred\u001b[0m \u009b2Kline \u001b(Bend")).toBe("red line end");
  });
});
