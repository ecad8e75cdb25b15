import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import type { MerrowSyncState } from "../../online/syncState";
import type { MerrowSyncSummary } from "../../online/syncSummary";
import { MatterIntelPanel } from "./MatterIntelPanel";
import { type MatterIntelValue, MatterIntelValueProvider } from "./MatterIntelProvider";
import { deriveMatterFields } from "./matterMetadata";
import { cloudSyncDetail, cloudSyncHeadline } from "./matterPanelModel";

const noop = async () => {};
function render(meta: Record<string, unknown>, patch: Partial<MatterIntelValue> = {}) {
  const transcript = { id: "t1", filename: "hearing.trm" };
  const value: MatterIntelValue = {
    open: true,
    setOpen: () => {},
    toggle: () => {},
    fields: deriveMatterFields(transcript, meta),
    meta,
    syncState: { syncing: false, label: "", lastSummary: null },
    transcript,
    analysisPhase: "idle",
    analysisError: null,
    runAnalysis: noop,
    setCourt: noop,
    setJudge: noop,
    setMatter: noop,
    setProsecutor: noop,
    setDefence: noop,
    applySuggestedCourt: noop,
    applySuggestedJudge: noop,
    applySuggestedMatter: noop,
    applySuggestedProsecutor: noop,
    applySuggestedDefence: noop,
    patchCaseMetadata: noop,
    refreshFromTranscript: () => {},
    ...patch,
  };
  return renderToStaticMarkup(
    <MatterIntelValueProvider value={value}>
      <MatterIntelPanel />
    </MatterIntelValueProvider>,
  );
}

describe("the matter panel", () => {
  it("outside a provider the hook names the missing provider", () => {
    expect(() => renderToStaticMarkup(<MatterIntelPanel />)).toThrow("useMatterIntel must be used within MatterIntelProvider");
  });

  it.each([
    [280, false],
    [281, true],
  ])("a summary of %i characters shows Show more: %s", (length, clamped) => {
    const html = render({ aiMatterIntel: { summary: "s".repeat(length) } });
    expect(html.includes("Show more")).toBe(clamped);
    expect(html.includes("line-clamp-4")).toBe(clamped);
  });

  it.each([
    [["A", "B", "C"], "Speakers: A, B, C<"],
    [["A", "B", "C", "D", "E", "F"], "Speakers: A, B, C, D, E…<"],
  ])("known speakers %j in the cloud block", (speakers, line) => {
    const html = render({ knownSpeakers: speakers });
    expect(html).toContain(line);
    expect(html).toContain(`title="${speakers.join(", ")}"`);
  });

  it("heading, disabled research without fields, busy re-analyse, errors and suggestions", () => {
    const html = render(
      { judge: "Stored J", aiMatterIntel: { judgeSuggested: "Smith J", courtSuggested: "", summaryError: "down", entitiesError: "bad JSON", channelLabelsSuggested: [null, "Crown"] } },
      { analysisPhase: "summary", analysisError: "Not enough transcript text to analyse yet." },
    );
    expect(html).toContain("hearing.trm");
    expect(html).toMatch(/disabled="">.*…<\/button><button[^>]*>Research/);
    expect(html).toContain("Generating summary…");
    expect(html).toContain("Not enough transcript text to analyse yet.");
    expect(html).toContain("Summary: down · Entities: bad JSON");
    expect(html).toContain("Suggested: Smith J");
    expect(html.match(/Use suggested/g)).toHaveLength(1);
    expect(html).toContain("Ch 1</span><span>—");
    expect(html).toContain("Ch 2</span><span>Crown");
    expect(html).toContain("Cloud sync · No cloud sync summary yet");
    expect(render({})).toMatch(/disabled="">Research/);
  });
});

describe("the cloud sync block", () => {
  const summary = (patch: Partial<MerrowSyncSummary>): MerrowSyncSummary => ({ at: "2026-12-15T10:00:00Z", accepted: {}, errors: [], billing: null, ...patch });
  const state = (lastSummary: MerrowSyncSummary | null, syncing = false): MerrowSyncState => ({ syncing, label: "", lastSummary });
  it.each([
    ["syncing", state(null, true), "Syncing…"],
    ["nothing yet", state(null), "No cloud sync summary yet"],
    ["one transcript", state(summary({ accepted: { zevuzoreduz: 1 } })), "Accepted 1 transcript"],
    ["two transcripts", state(summary({ accepted: { zevuzoreduz: 2 } })), "Accepted 2 transcripts"],
    ["skipped without a reason", state(summary({ skipped: true })), "Skipped: no changes"],
    ["skipped with a reason", state(summary({ skipped: true, reason: "offline" })), "Skipped: offline"],
    ["other rows only", state(summary({ accepted: { recipes: 3 } })), "Sync completed"],
  ])("headline: %s", (_, s, expected) => expect(cloudSyncHeadline(s)).toBe(expected));

  it.each([
    ["issues", summary({ errors: [{ path: "a", message: "b" }] }), { text: "1 sync issue(s)", warning: true }],
    ["never synced", null, { text: "Not synced yet", warning: false }],
    ["time that does not parse", summary({ at: "soon" }), { text: "Last sync time unknown", warning: false }],
  ])("detail: %s", (_, s, expected) => expect(cloudSyncDetail(state(s))).toEqual(expected));
});
