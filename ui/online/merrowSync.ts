// The cloud sync: one run at a time performs the handshake, pushes every local transcript, checks
// the usage figures against the local ledger and records the sync marker; requests are debounced
// so that the triggers (navigation bar, empty list, case details, pairing) make one run.
import {
  getSetting,
  merrowGetBaseUrl,
  merrowGetSyncDiagnostics,
  merrowPushLocalZevuzoreduz,
  merrowRunInitialSync,
  saveSetting,
  shareInFlight,
} from "../client";
import { hasMerrowApiKey } from "./merrowStatus";
import { failureMessage, failureRecord, SyncStepError, syncLog, syncWarn } from "./syncLog";
import { merrowSyncState } from "./syncState";
import { failureSummary, manifestShape, type MerrowSyncSummary, pushShape, summaryOfPush } from "./syncSummary";

export const INITIAL_SYNC_SETTING = "merrow.initialSyncAt";
export const SYNCING_LABEL = "Syncing cloud data";
const DEFAULT_DEBOUNCE_MS = 3200;
// A hidden or minimised window paints no frames; the run must not wait for them for ever.
const FRAME_WAIT_LIMIT_MS = 250;

const inFlight = new Map<string, Promise<{ ran: boolean }>>();
let pending: ReturnType<typeof setTimeout> | null = null;

/** Two display frames, or 250 ms when frames do not come, then a zero-delay timer. */
function letThePagePaint(): Promise<void> {
  return new Promise<void>((resolve) => {
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      clearTimeout(limit);
      setTimeout(resolve, 0);
    };
    const limit = setTimeout(finish, FRAME_WAIT_LIMIT_MS);
    if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => requestAnimationFrame(finish));
  });
}

async function checkUsage(summary: MerrowSyncSummary): Promise<void> {
  try {
    const d = await merrowGetSyncDiagnostics();
    syncLog("local usage ledger (post-push snapshot)", {
      zevuzoreduzWithUsageEvents: d.zevuzoreduzWithUsageEvents,
      usageEventRows: d.usageEventRows,
      usageEventRowsWithCost: d.usageEventRowsWithCost,
      replicateUsageRows: d.replicateUsageRows,
      replicateUsageRowsWithCost: d.replicateUsageRowsWithCost,
      latestUsageEventAt: d.latestUsageEventAt ?? null,
    });
    const acceptedUsageEvents = summary.accepted.usageEvents ?? 0;
    syncLog("usage sync metrics", {
      acceptedUsageEvents,
      localUsageEventRows: d.usageEventRows,
      localUsageEventRowsWithCost: d.usageEventRowsWithCost,
      localReplicateUsageRows: d.replicateUsageRows,
      localReplicateUsageRowsWithCost: d.replicateUsageRowsWithCost,
      usageEventErrors: summary.errors.filter((e) => e.path === "usageEvents"),
    });
    const rows = d.usageEventRows ?? 0;
    if (rows > 0 && acceptedUsageEvents === 0 && summary.errors.length === 0) {
      syncWarn("local usage ledger has rows but cloud accepted zero usageEvents — check subscription access or transcript linkage");
    }
    const withCost = d.usageEventRowsWithCost ?? 0;
    if (withCost < rows) syncWarn("local usage rows missing costUsd", { withCost, total: rows });
  } catch (error) {
    syncWarn("post-push diagnostics skipped", failureRecord(error));
  }
}

/** A step's failure carries the step's name. */
async function asStep<T>(step: string, call: () => Promise<T>): Promise<T> {
  try {
    return await call();
  } catch (error) {
    throw new SyncStepError(step, error);
  }
}

/** Steps 7 to 11: handshake, push, usage check, marker. Answers the run's summary. */
async function handshakeAndPush(): Promise<MerrowSyncSummary> {
  syncLog("resolved Merrow base URL", await merrowGetBaseUrl());
  syncLog("starting cloud sync handshake (GET …/api/v1/sync/manifest)");
  const manifest = await asStep("manifest", merrowRunInitialSync);
  syncLog("handshake OK", manifestShape(manifest));

  syncLog("pushing local transcripts to cloud (desktop batch push)");
  const answer = await asStep("push /api/v1/sync/batch", merrowPushLocalZevuzoreduz);
  const summary = summaryOfPush(answer, new Date().toISOString());
  if (summary.skipped) {
    syncWarn("push skipped", pushShape(answer));
  } else {
    syncLog("push completed", pushShape(answer));
    if (summary.errors.length > 0) syncWarn("push finished with row errors", summary.errors);
    await checkUsage(summary);
  }
  await saveSetting(INITIAL_SYNC_SETTING, new Date().toISOString());
  syncLog("sync completed successfully");
  return summary;
}

async function run(force: boolean): Promise<{ ran: boolean }> {
  syncLog(`sync requested (force=${force ? "true" : "false"})`);
  if (!(await hasMerrowApiKey())) {
    syncLog("skip: no connected Merrow account");
    return { ran: false };
  }
  const marker = await getSetting(INITIAL_SYNC_SETTING);
  if (!force && typeof marker === "string" && marker !== "") {
    syncLog("skip: initial sync marker already present");
    return { ran: false };
  }
  await letThePagePaint();
  merrowSyncState.set({ syncing: true, label: SYNCING_LABEL, lastSummary: null });
  let result: MerrowSyncSummary | null = null;
  try {
    result = await handshakeAndPush();
    return { ran: true };
  } catch (error) {
    syncWarn("sync failed", failureRecord(error));
    result = failureSummary(failureMessage(error), new Date().toISOString());
    throw error;
  } finally {
    merrowSyncState.set({ syncing: false, label: "", lastSummary: result });
  }
}

/**
 * One cloud sync. While a run is under way every caller shares it, whatever its own `force`.
 * Without a stored key, or unforced once a sync was recorded, it answers {ran: false} and leaves
 * the sync state alone.
 */
export function runMerrowSync(force = false): Promise<{ ran: boolean }> {
  if (inFlight.has("run")) syncLog("sync already in-flight; reusing existing promise");
  return shareInFlight(inFlight, "run", () => run(force));
}

/** Asks for a sync after a quiet spell; a later request replaces a pending one, force and all. */
export function scheduleMerrowSync({ debounceMs = DEFAULT_DEBOUNCE_MS, force = true }: { debounceMs?: number; force?: boolean } = {}): void {
  cancelScheduledMerrowSync();
  pending = setTimeout(() => {
    pending = null;
    runMerrowSync(force).catch(() => {});
  }, debounceMs);
}

export function cancelScheduledMerrowSync(): void {
  if (pending !== null) clearTimeout(pending);
  pending = null;
}
