// The sync orchestrator's console lines: "[tavik:sync] " and the message, then each attached value
// after " | " in a readable form, long values cut so one line cannot swamp the debug console.

const SYNC_LOG_PREFIX = "[tavik:sync] ";
const MAX_VALUE_CHARS = 16_000;
const STACK_LINES = 8;

/** A sync step's failure, carrying the step's name in its message: "manifest — unauthorized". */
export class SyncStepError extends Error {
  readonly step: string;
  readonly original: unknown;
  constructor(step: string, original: unknown) {
    super(`${step} — ${innerText(original)}`);
    this.name = "SyncStepError";
    this.step = step;
    this.original = original;
  }
}

function innerText(value: unknown): string {
  if (value instanceof Error) return value.message;
  if (typeof value === "string") return value;
  return String(value);
}

/** The message a failure summary shows: an error's message, or the value as text. */
export const failureMessage = innerText;

const stackHead = (error: Error) => error.stack?.split("\n").slice(0, STACK_LINES).join("\n");

function jsonText(value: unknown): string | undefined {
  try {
    return JSON.stringify(value);
  } catch {
    return undefined;
  }
}

/** A logged value as text: errors with their stack head, plain values as they are, the rest as JSON. */
export function describeValue(value: unknown): string {
  if (value instanceof Error) {
    const head = `${value.name}: ${value.message}`;
    const stack = stackHead(value);
    return stack ? `${head}\n${stack}` : head;
  }
  if (value === undefined) return "undefined";
  if (value === null) return "null";
  if (typeof value === "string" || typeof value === "number" || typeof value === "boolean") return String(value);
  const json = jsonText(value);
  if (json === undefined) return "[value not JSON-serializable]";
  if (json.length <= MAX_VALUE_CHARS) return json;
  return `${json.slice(0, MAX_VALUE_CHARS)}… (truncated from ${json.length} chars)`;
}

/** A failure as a record for the log, whatever was thrown. */
export function failureRecord(failure: unknown): Record<string, unknown> {
  if (failure instanceof SyncStepError) {
    return { kind: "SyncStepError", step: failure.step, message: failure.message, inner: failureRecord(failure.original) };
  }
  if (failure instanceof Error) {
    return { kind: "Error", name: failure.name, message: failure.message, stack: stackHead(failure) };
  }
  if (typeof failure === "string") return { kind: "string", message: failure };
  if (failure !== null && typeof failure === "object") {
    const members = failure as Record<string, unknown>;
    const first = ["message", "error", "msg"].find((key) => key in members);
    const message = first !== undefined && typeof members[first] === "string" ? members[first] : undefined;
    return { kind: "object", message, keys: Object.keys(members), raw: jsonText(failure) ?? "[object not JSON-serializable]" };
  }
  return { kind: "other", value: String(failure) };
}

export function syncLine(message: string, values: unknown[]): string {
  return SYNC_LOG_PREFIX + message + values.map((value) => ` | ${describeValue(value)}`).join("");
}

export const syncLog = (message: string, ...values: unknown[]) => console.log(syncLine(message, values));
export const syncWarn = (message: string, ...values: unknown[]) => console.warn(syncLine(message, values));
