// The golden-run request and where the interface looks for it at start-up.

export interface GoldenRunRequest {
  active: unknown;
  caseId: string;
  runId?: string;
  runDir: string;
  trmPaths: string[];
  recipeId?: string;
  courtFormatPresetId?: string | null;
}

function nonEmptyText(value: unknown): value is string {
  return typeof value === "string" && value !== "";
}

/** The request, or null when a required field is missing, false, empty or zero. */
export function parseGoldenRunRequest(value: unknown): GoldenRunRequest | null {
  if (!value || typeof value !== "object" || Array.isArray(value)) return null;
  const r = value as Record<string, unknown>;
  if (!r.active) return null;
  if (!nonEmptyText(r.caseId) || !nonEmptyText(r.runDir)) return null;
  if (!Array.isArray(r.trmPaths) || r.trmPaths.length === 0) return null;
  if (!r.trmPaths.every((p) => typeof p === "string")) return null;
  return r as unknown as GoldenRunRequest;
}

/** What finding the request needs from the outside world; tests give their own. */
export interface GoldenLookup {
  insideShell(): boolean;
  /** The core's launch configuration: {requestPath} or null. */
  launchConfig(): Promise<unknown>;
  readText(path: string): Promise<string>;
  /** The request file among the served assets; null when the fetch failed or was not 2xx. */
  fetchRequestFile(): Promise<string | null>;
  sleep(ms: number): Promise<void>;
}

export const POLL_ATTEMPTS = 40;
const POLL_INTERVAL_MS = 250;

/**
 * The trimmed request path of the launch configuration ("" when it names none), or null when the
 * core wants no golden run (a null configuration, or a core that cannot answer).
 */
async function launchRequestPath(lookup: GoldenLookup): Promise<string | null> {
  try {
    const config = await lookup.launchConfig();
    if (!config || typeof config !== "object") return null;
    const raw = (config as { requestPath?: unknown }).requestPath;
    return typeof raw === "string" ? raw.trim() : "";
  } catch {
    return null;
  }
}

function parseText(text: string | null): GoldenRunRequest | null {
  if (text === null) return null;
  try {
    return parseGoldenRunRequest(JSON.parse(text));
  } catch {
    return null;
  }
}

/**
 * The active golden-run request, or null. The request-file poll takes ten seconds when it finds
 * nothing, and the packaged asset it reads is always "{}", so it runs only when a golden run is
 * wanted: the core answers a launch configuration (golden-run mode, or a request file that exists)
 * and the request it names, if any, could not be read or used. A start without one (null, or a
 * core that cannot answer), or a page without the shell (no core to run a recipe), renders at once.
 */
export async function findGoldenRequest(lookup: GoldenLookup): Promise<GoldenRunRequest | null> {
  if (!lookup.insideShell()) return null;
  const path = await launchRequestPath(lookup);
  if (path === null) return null;
  if (path) {
    try {
      const request = parseText(await lookup.readText(path));
      if (request) return request;
    } catch {
      // an unreadable request file falls back to the poll
    }
  }
  for (let attempt = 0; attempt < POLL_ATTEMPTS; attempt++) {
    let text: string | null = null;
    try {
      text = await lookup.fetchRequestFile();
    } catch {
      text = null;
    }
    const request = parseText(text);
    if (request) return request;
    await lookup.sleep(POLL_INTERVAL_MS);
  }
  return null;
}
