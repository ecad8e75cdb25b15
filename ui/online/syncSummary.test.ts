// The summary read from a push answer, the shapes the log records, and the texts of the sync
// button and the summary dialog.
import { describe, expect, it } from "vitest";
import { manifestShape, type MerrowSyncSummary, pushShape, readBilling, SYNC_KINDS, summaryHasIssues, summaryOfPush } from "./syncSummary";
import { acceptedRows, billingRows, shownErrors, skippedText, syncButtonView, syncDuration } from "./syncView";

const AT = "2026-03-01T10:05:00.000Z";
const summary = (over: Partial<MerrowSyncSummary> = {}): MerrowSyncSummary => ({ at: AT, accepted: {}, errors: [], billing: null, ...over });

describe("summaryOfPush", () => {
  it("takes the eleven kinds with numeric counts, and errors holding both members", () => {
    const accepted = Object.fromEntries(SYNC_KINDS.map((kind, i) => [kind, i]));
    const answer = {
      accepted: { ...accepted, other: 4, zevuzoreduz: "7" },
      errors: [{ path: "zevuzoreduz[0]", message: "bad" }, { path: 3, message: null }, { path: "x" }, "text", null],
    };
    expect(summaryOfPush(answer, AT)).toEqual({
      at: AT,
      accepted: { ...accepted, zevuzoreduz: undefined },
      errors: [{ path: "zevuzoreduz[0]", message: "bad" }, { path: "3", message: "null" }],
      billing: null,
    });
    expect(Object.keys(summaryOfPush(answer, AT).accepted)).not.toContain("zevuzoreduz");
    expect(SYNC_KINDS).toContain("lLMModels");
    expect(SYNC_KINDS).toContain("lLMPrompts");
  });

  it.each([
    { answer: { skipped: true, reason: "push_endpoint_not_found", accepted: { zevuzoreduz: 3 } }, reason: "push_endpoint_not_found" },
    { answer: { skipped: 1, reason: 404 }, reason: undefined },
  ])("a skipped push lists nothing: $answer.reason", ({ answer, reason }) => {
    const read = summaryOfPush(answer, AT);
    expect(read).toEqual({ at: AT, accepted: {}, errors: [], skipped: true, billing: null, ...(reason ? { reason } : {}) });
    expect(summaryHasIssues(read)).toBe(true);
  });

  it("a missing or odd answer reads as nothing accepted", () => {
    for (const answer of [null, "x", [], { accepted: [1], errors: {} }]) expect(summaryOfPush(answer, AT)).toEqual(summary());
  });
});

describe("readBilling", () => {
  it.each([
    { billing: undefined, read: null },
    { billing: "pro", read: null },
    { billing: [], read: null },
    {
      billing: {},
      read: {
        plan: "",
        audioHourRateAud: null,
        overageAudPerHour: null,
        debitedAudCents: 0,
        balanceAudCents: null,
        walletExhausted: false,
        overageSecondsThisBatch: 0,
        unbilledOverageSeconds: null,
        subscriptionSecondsUsed: null,
        subscriptionSecondsRemaining: null,
      },
    },
    {
      // members of the wrong type count as missing; only true itself is an exhausted wallet
      billing: { plan: 3, audioHourRateAud: "12", debitedAudCents: null, walletExhausted: "true", overageSecondsThisBatch: 60, subscriptionSecondsUsed: 0 },
      read: expect.objectContaining({ plan: "", audioHourRateAud: null, debitedAudCents: 0, walletExhausted: false, overageSecondsThisBatch: 60, subscriptionSecondsUsed: 0 }),
    },
  ])("$billing", ({ billing, read }) => {
    expect(readBilling(billing)).toEqual(read);
  });
});

describe("log shapes", () => {
  it("the push: every numeric count, the usage and transcript counts, the error count", () => {
    expect(pushShape({ accepted: { zevuzoreduz: 2, custom: 1, bad: "x" }, errors: [{}, {}], batchCount: 3 })).toEqual({
      skipped: false,
      reason: undefined,
      batchCount: 3,
      accepted: { zevuzoreduz: 2, custom: 1 },
      usageEventsAccepted: 0,
      zevuzoreduzAccepted: 2,
      errorCount: 2,
    });
    expect(pushShape({ skipped: true, reason: "r", errors: "x" })).toMatchObject({ skipped: true, reason: "r", errorCount: 0, batchCount: undefined });
  });

  it("the manifest: key count, the first 20 keys, recipes with a template only when recipes is a list", () => {
    const wide = Object.fromEntries(Array.from({ length: 23 }, (_, i) => [`k${i}`, i]));
    expect(manifestShape(wide)).toEqual({ keyCount: 23, sampleKeys: Object.keys(wide).slice(0, 20), truncatedKeyCount: 3 });
    expect(manifestShape({ recipes: [{ templateId: "t" }, { templateId: "  " }, { templateId: null }, { templateId: 4 }, "r"] }).recipes).toEqual({ count: 5, withTemplateId: 2 });
    expect(manifestShape({ recipes: {} })).not.toHaveProperty("recipes");
    expect(manifestShape(null)).toEqual({ keyCount: 0, sampleKeys: [], truncatedKeyCount: 0 });
  });
});

describe("sync button", () => {
  const synced = `Synced ${new Date(AT).toLocaleTimeString([], { hour: "numeric", minute: "2-digit" })}\nDouble-click to view summary, click to sync now`;
  it.each([
    { state: "busy with a label", busy: true, label: "Syncing cloud data", last: null, view: { issues: false, tooltip: "Syncing cloud data", ariaLabel: "Cloud sync in progress" } },
    { state: "busy without a label", busy: true, label: "", last: summary({ skipped: true }), view: { issues: true, tooltip: "Syncing cloud data…", ariaLabel: "Cloud sync in progress" } },
    { state: "row errors", busy: false, label: "", last: summary({ errors: [{ path: "p", message: "m" }] }), view: { issues: true, tooltip: "Last sync had issues — click for details", ariaLabel: "Cloud sync had issues — view details" } },
    { state: "skipped", busy: false, label: "", last: summary({ skipped: true }), view: { issues: true, tooltip: "Last sync had issues — click for details", ariaLabel: "Cloud sync had issues — view details" } },
    { state: "synced", busy: false, label: "", last: summary({ accepted: { zevuzoreduz: 1 } }), view: { issues: false, tooltip: synced, ariaLabel: "Sync cloud data now" } },
    { state: "never synced", busy: false, label: "", last: null, view: { issues: false, tooltip: "Sync now", ariaLabel: "Sync cloud data now" } },
  ])("$state", ({ busy, label, last, view }) => {
    expect(syncButtonView({ busy, label, summary: last })).toEqual(view);
  });
});

describe("summary dialog texts", () => {
  it.each([
    { seconds: 0, text: "0 min" },
    { seconds: 89, text: "1 min" },
    { seconds: 359, text: "6 min" },
    { seconds: 360, text: "0.1 hr" },
    { seconds: 5400, text: "1.5 hr" },
  ])("$seconds s → $text", ({ seconds, text }) => {
    expect(syncDuration(seconds)).toBe(text);
  });

  const base = readBilling({})!;
  it.each([
    { why: "nothing known", billing: base, rows: [["plan", "—"], ["overage rate", "—"]] },
    { why: "the hourly rate", billing: { ...base, plan: "pro", audioHourRateAud: 12 }, rows: [["plan", "pro"], ["overage rate", "A$12/hr"]] },
    {
      why: "the weekly overage rate first, and every optional row",
      billing: { ...base, audioHourRateAud: 12, overageAudPerHour: 9.5, overageSecondsThisBatch: 120, unbilledOverageSeconds: 7200, walletExhausted: true, subscriptionSecondsUsed: 36_000, subscriptionSecondsRemaining: 1800 },
      rows: [["plan", "—"], ["overage rate", "A$9.5/hr (weekly)"], ["overage this sync", "2 min"], ["pending overage", "2.0 hr"], ["Legacy wallet exhausted", undefined], ["period usage", "10.0 hr · 0.5 hr left"]],
    },
    { why: "usage without the remaining time", billing: { ...base, subscriptionSecondsUsed: 60, unbilledOverageSeconds: 0 }, rows: [["plan", "—"], ["overage rate", "—"], ["period usage", "1 min"]] },
  ])("billing: $why", ({ billing, rows }) => {
    expect(billingRows(billing).map((r) => [r.label, r.value])).toEqual(rows);
  });

  it("accepted rows leave out counts of 0; the skipped line ends with its reason or a full stop", () => {
    expect(acceptedRows(summary({ accepted: { zevuzoreduz: 2, sourceFiles: 0, usageEvents: 5 } }))).toEqual([["zevuzoreduz", 2], ["usageEvents", 5]]);
    expect(skippedText(summary({ skipped: true, reason: "push_endpoint_not_found" }))).toBe("Push skipped: push_endpoint_not_found");
    expect(skippedText(summary({ skipped: true }))).toBe("Push skipped.");
  });

  it.each([
    { count: 40, shown: 40, more: null },
    { count: 41, shown: 40, more: "…and 1 more" },
    { count: 95, shown: 40, more: "…and 55 more" },
  ])("$count errors: $shown shown", ({ count, shown, more }) => {
    const errors = Array.from({ length: count }, (_, i) => ({ path: `p${i}`, message: "m" }));
    const cut = shownErrors(errors);
    expect(cut.shown).toHaveLength(shown);
    expect(cut.shown[0].path).toBe("p0");
    expect(cut.more).toBe(more);
  });
});
