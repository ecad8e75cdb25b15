// The log collector's plain logic: entries, the 500-entry list, source tags, the export form and
// the core's log events turned into console lines.

export type LogLevel = "log" | "info" | "warn" | "error" | "debug";

export const LOG_LEVELS: readonly LogLevel[] = ["log", "info", "warn", "error", "debug"];
export const LOG_LIMIT = 500;

export interface LogEntry {
  level: LogLevel;
  message: string;
  timestamp: Date;
}

function argumentText(value: unknown): string {
  if (typeof value === "string") return value;
  if (value instanceof Error) return String(value);
  if (typeof value === "object" && value !== null) {
    try {
      return JSON.stringify(value) ?? String(value);
    } catch {
      return String(value);
    }
  }
  return String(value);
}

/** A console call's arguments as one line of text, joined by single blanks. */
export function logMessage(args: readonly unknown[]): string {
  return args.map(argumentText).join(" ");
}

/** The list with the entry added; beyond 500 entries the oldest go. */
export function appendLogEntry(entries: readonly LogEntry[], entry: LogEntry): LogEntry[] {
  const next = [...entries, entry];
  return next.length > LOG_LIMIT ? next.slice(next.length - LOG_LIMIT) : next;
}

const CORE_MESSAGE = /\[tavik:usage\] update_transcript_usage_ledger|\[tavik:audio\]|\[tavik:be\]/;

/** "Core" for the lines the core's work writes, else "FE". */
export function getLogSourceTag(message: string): string {
  return CORE_MESSAGE.test(message) ? "Core" : "FE";
}

const two = (n: number) => String(n).padStart(2, "0");

/** Local time as HH:MM:SS.mmm. */
export function logTime(date: Date): string {
  return `${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}.${String(date.getMilliseconds()).padStart(3, "0")}`;
}

/** The last n entries, oldest first, one line each: "[time] [tag] [level] message". */
export function exportLastNLogs(entries: readonly LogEntry[], n: number): string {
  return entries
    .slice(Math.max(0, entries.length - n))
    .map((e) => `[${logTime(e.timestamp)}] [${getLogSourceTag(e.message)}] [${e.level}] ${e.message}`)
    .join("\n");
}

// ESC or CSI, then the parameter, intermediate and final characters of a terminal sequence.
const TERMINAL_ESCAPES = /(?:\u001b\[|\u009b)[0-?]*[ -/]*[@-~]|\u001b[ -/]*[0-~]/g;

export function stripTerminalEscapes(text: string): string {
  return text.replace(TERMINAL_ESCAPES, "");
}

// The core's levels: 1 Trace, 2 Debug, 3 Info, 4 Warn, 5 Error.
const CORE_LEVELS: Record<number, LogLevel> = { 1: "log", 2: "debug", 3: "info", 4: "warn", 5: "error" };

/** A "log://log" payload as the console call that collects it; null for an unknown level. */
export function coreLogLine(payload: unknown): { level: LogLevel; message: string } | null {
  if (typeof payload !== "object" || payload === null) return null;
  const { level, message } = payload as Record<string, unknown>;
  const consoleLevel = typeof level === "number" ? CORE_LEVELS[level] : undefined;
  if (!consoleLevel) return null;
  return { level: consoleLevel, message: stripTerminalEscapes(typeof message === "string" ? message : String(message ?? "")) };
}
