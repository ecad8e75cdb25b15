// What one cloud sync shows the user, read from the core's merged push answer, and the shapes of
// the manifest and the push that the sync log records. The service's answers are taken member by
// member: a member of the wrong type counts as missing.

/** The row kinds a summary lists, spelled as the service answers them. */
export const SYNC_KINDS = [
  "lLMModels",
  "lLMPrompts",
  "desktopUserContexts",
  "projectContexts",
  "projects",
  "sourceFiles",
  "recipes",
  "zevuzoreduz",
  "executions",
  "usageEvents",
  "userSettings",
] as const;
type SyncKind = (typeof SYNC_KINDS)[number];

export interface MerrowSyncBilling {
  plan: string;
  audioHourRateAud: number | null;
  overageAudPerHour: number | null;
  debitedAudCents: number;
  balanceAudCents: number | null;
  walletExhausted: boolean;
  overageSecondsThisBatch: number;
  unbilledOverageSeconds: number | null;
  subscriptionSecondsUsed: number | null;
  subscriptionSecondsRemaining: number | null;
}

export interface SyncRowError {
  path: string;
  message: string;
}

export interface MerrowSyncSummary {
  at: string;
  accepted: Partial<Record<SyncKind, number>>;
  errors: SyncRowError[];
  skipped?: boolean;
  reason?: string;
  billing: MerrowSyncBilling | null;
}

type Json = Record<string, unknown>;

const isObject = (value: unknown): value is Json => value !== null && typeof value === "object" && !Array.isArray(value);
const asObject = (value: unknown): Json => (isObject(value) ? value : {});
const isNumber = (value: unknown): value is number => typeof value === "number";
const numberOr = <T>(value: unknown, fallback: T) => (isNumber(value) ? value : fallback);

export function readBilling(value: unknown): MerrowSyncBilling | null {
  if (!isObject(value)) return null;
  return {
    plan: typeof value.plan === "string" ? value.plan : "",
    audioHourRateAud: numberOr(value.audioHourRateAud, null),
    overageAudPerHour: numberOr(value.overageAudPerHour, null),
    debitedAudCents: numberOr(value.debitedAudCents, 0),
    balanceAudCents: numberOr(value.balanceAudCents, null),
    walletExhausted: value.walletExhausted === true,
    overageSecondsThisBatch: numberOr(value.overageSecondsThisBatch, 0),
    unbilledOverageSeconds: numberOr(value.unbilledOverageSeconds, null),
    subscriptionSecondsUsed: numberOr(value.subscriptionSecondsUsed, null),
    subscriptionSecondsRemaining: numberOr(value.subscriptionSecondsRemaining, null),
  };
}

function readAccepted(value: unknown): MerrowSyncSummary["accepted"] {
  const answer = asObject(value);
  const accepted: MerrowSyncSummary["accepted"] = {};
  for (const kind of SYNC_KINDS) if (isNumber(answer[kind])) accepted[kind] = answer[kind];
  return accepted;
}

function readErrors(value: unknown): SyncRowError[] {
  if (!Array.isArray(value)) return [];
  return value.filter((e) => isObject(e) && "path" in e && "message" in e).map((e) => ({ path: String(e.path), message: String(e.message) }));
}

/** The summary of a push answer; a skipped push lists nothing and carries its reason. */
export function summaryOfPush(answer: unknown, at: string): MerrowSyncSummary {
  const push = asObject(answer);
  if (push.skipped) {
    const summary: MerrowSyncSummary = { at, accepted: {}, errors: [], skipped: true, billing: null };
    if (typeof push.reason === "string") summary.reason = push.reason;
    return summary;
  }
  return { at, accepted: readAccepted(push.accepted), errors: readErrors(push.errors), billing: readBilling(push.billing) };
}

export function failureSummary(message: string, at: string): MerrowSyncSummary {
  return { at, accepted: {}, errors: [{ path: "sync", message }], billing: null };
}

/** A last run with row errors, a failure or a skipped push: the sync button shows it in amber. */
export const summaryHasIssues = (summary: MerrowSyncSummary | null) => !!summary && (summary.errors.length > 0 || summary.skipped === true);

/** The push as the log records it: every numeric accepted count, not only the listed kinds. */
export function pushShape(answer: unknown): Json {
  const push = asObject(answer);
  const accepted: Record<string, number> = {};
  for (const [kind, count] of Object.entries(asObject(push.accepted))) if (isNumber(count)) accepted[kind] = count;
  return {
    skipped: !!push.skipped,
    reason: typeof push.reason === "string" ? push.reason : undefined,
    batchCount: numberOr(push.batchCount, undefined),
    accepted,
    usageEventsAccepted: accepted.usageEvents ?? 0,
    zevuzoreduzAccepted: accepted.zevuzoreduz ?? 0,
    errorCount: Array.isArray(push.errors) ? push.errors.length : 0,
  };
}

const SAMPLE_KEYS = 20;

/** The manifest as the log records it: how many top-level keys, the first of them, the recipes. */
export function manifestShape(manifest: unknown): Json {
  const members = asObject(manifest);
  const keys = Object.keys(members);
  const shape: Json = { keyCount: keys.length, sampleKeys: keys.slice(0, SAMPLE_KEYS), truncatedKeyCount: Math.max(0, keys.length - SAMPLE_KEYS) };
  if (Array.isArray(members.recipes)) {
    const withTemplateId = members.recipes.filter((r) => isObject(r) && r.templateId != null && String(r.templateId).trim() !== "").length;
    shape.recipes = { count: members.recipes.length, withTemplateId };
  }
  return shape;
}
