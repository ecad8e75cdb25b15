import { createHash } from "node:crypto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { type InvokeArgs, setInvokeBridge, type Transcript, updateTranscriptCaseMetadata, updateTranscriptReviewMetadata } from "../../client";
import { invalidateTranscriptRowCache } from "../../client/rowCache";
import { recordingBridge } from "../../testing/recordingBridge";
import { UNREADABLE_ANSWER } from "./matterAnalysis";
import { MatterIntelController, NOT_ENOUGH_TEXT } from "./matterIntel";
import { buildChannelAnalysisInput, type ChannelAnalysisInput, hashMatterSourceText } from "./matterMetadata";

// SHA-256 of the three system prompts as first checked in: any edit of a prompt fails here
const PROMPT_SHA256 = {
  "matter-intel-summary": "9bcafbc41a5065bc4ecbf2037d937256048ab7c61ae7b5990031adb95d5de203",
  "matter-intel-entities": "500a0949210a086c4f0b7ccbd997a80778be027e7953a632aa5b9fcbbb6b54c9",
  "matter-intel-channel-labels": "a6eaa83b838fb90f23763d3312f999685469fba640789e75023cd5ef21d8f3ec",
};
const sha256 = (text: string) => createHash("sha256").update(text, "utf8").digest("hex");

const ENTITIES = { court: "Magistrates Court", judge: "Smith J", matter: "Police v Jones", prosecutor: null, defence: "Mr Patel", names: ["Jones", "Lee"], locations: ["Brisbane"] };

function modelReply(args: InvokeArgs) {
  const system = String(args.systemPrompt);
  const text = system.includes('"channels"')
    ? '```json\n{"channels":[{"index":0,"label":"Magistrate"},{"index":1,"label":null}]}\n```'
    : system.includes('"names"')
      ? JSON.stringify(ENTITIES)
      : "  A mention in the Magistrates Court.  ";
  return { text, predictionId: `p-${system.length}`, model: "default" };
}

const text = (n: number) => `${"word ".repeat(n).slice(0, n - 1)}.`;
let row: Transcript;
let calls: ReturnType<typeof recordingBridge>;
let stored: string | null;

function bridge(overrides: Record<string, unknown> = {}) {
  stored = null;
  calls = recordingBridge({
    run_replicate_llm: modelReply,
    get_transcript_for_editor: () => ({ ...row, caseMetadata: stored }),
    get_transcript: () => ({ ...row, caseMetadata: stored }),
    append_transcript_usage_events: { eventCount: 1 },
    append_transcript_timing_event: null,
    update_transcript_case_metadata: (args: InvokeArgs) => {
      stored = String(args.caseMetadata);
      return null;
    },
    update_transcript_review_metadata: null,
    ...overrides,
  });
}
const llmCalls = () => calls.filter((c) => c.name === "run_replicate_llm");
const storedMeta = () => JSON.parse(stored ?? "null");

function controller(r: Partial<Transcript>, channelInput?: ChannelAnalysisInput | null) {
  row = { id: "t1", status: "COMPLETED", ...r };
  const c = new MatterIntelController({
    caseMetadata: (meta) => updateTranscriptCaseMetadata("t1", meta),
    caseTitle: (caseTitle) => updateTranscriptReviewMetadata("t1", { caseTitle }),
  });
  c.setInputs(row, channelInput);
  return c;
}

let warned: string[] = [];
beforeEach(() => {
  warned = [];
  vi.spyOn(console, "warn").mockImplementation((...parts: unknown[]) => void warned.push(parts.map(String).join(" ")));
  invalidateTranscriptRowCache();
  bridge();
});
afterEach(() => {
  vi.useRealTimers();
  setInvokeBridge();
  vi.restoreAllMocks();
});

describe("one analysis through the bridge", () => {
  it("three requests carry the prompts and user texts; the record, fills and title change are stored", async () => {
    const source = text(300);
    const excerpts = new Map([[0, " Speech excerpt: court is in session "], [1, ""]]);
    const input = buildChannelAnalysisInput(excerpts, 2)!;
    const c = controller({ fullText: source, caseMetadata: JSON.stringify({ judge: "Stored J", other: 1 }) }, input);
    await c.runAnalysis(true);

    const byPrompt = new Map(llmCalls().map((call) => [sha256(String(call.args.systemPrompt)), call.args]));
    expect([...byPrompt.keys()].sort()).toEqual(Object.values(PROMPT_SHA256).sort());
    expect(byPrompt.get(PROMPT_SHA256["matter-intel-summary"])).toMatchObject({ userText: source.trim(), modelVersion: null });
    expect(byPrompt.get(PROMPT_SHA256["matter-intel-entities"])?.userText).toBe(source.trim());
    expect(byPrompt.get(PROMPT_SHA256["matter-intel-channel-labels"])?.userText).toBe(
      [
        "Overall transcript context (truncated):",
        source.trim(),
        "",
        "There are 2 recorder channels. Suggest a label for each based on its excerpt:",
        "",
        "--- Channel 1 (index 0) ---",
        "Speech excerpt: court is in session",
        "",
        "--- Channel 2 (index 1) ---",
        "(no speech detected on this channel yet)",
      ].join("\n"),
    );

    const ledger = calls.filter((call) => call.name === "append_transcript_usage_events");
    const steps = ledger.flatMap((call) => JSON.parse(String(call.args.eventsJson ?? "[]")).map((e: { stepIdSnapshot: string }) => e.stepIdSnapshot));
    expect(new Set(steps)).toEqual(new Set(Object.keys(PROMPT_SHA256)));

    const meta = storedMeta();
    expect(meta).toMatchObject({ other: 1, judge: "Stored J", court: "Magistrates Court", matter: "Police v Jones", defence: "Mr Patel", knownSpeakers: ["Jones", "Lee"], locations: ["Brisbane"] });
    expect(meta.aiMatterIntel).toMatchObject({
      sourceTextHash: hashMatterSourceText(source),
      sourceChannelHash: input.sourceChannelHash,
      sourceWordCount: 60,
      summary: "A mention in the Magistrates Court.",
      judgeSuggested: "Smith J",
      prosecutorSuggested: null,
      channelLabelsSuggested: ["Magistrate", null],
    });
    expect(calls.find((call) => call.name === "update_transcript_review_metadata")?.args).toEqual({ id: "t1", caseTitle: "Police v Jones" });
    expect(c.getState()).toMatchObject({ analysisPhase: "done", analysisError: null, meta });
  });

  it.each([
    ["one channel", buildChannelAnalysisInput(new Map([[0, "x"]]), 1)],
    ["two blank excerpts", { channelCount: 2, perChannelExcerpts: new Map([[0, " "], [1, ""]]) }],
  ])("no channel request with %s; the record has no channel keys", async (_, input) => {
    const c = controller({ fullText: text(200) }, input);
    await c.runAnalysis(true);
    expect(llmCalls()).toHaveLength(2);
    expect(storedMeta().aiMatterIntel).not.toHaveProperty("channelLabelsSuggested");
    expect(storedMeta().aiMatterIntel).not.toHaveProperty("channelLabelsError");
  });

  it("unreadable answers are stored as errors and the rest is still saved; failed entities fill nothing", async () => {
    bridge({
      run_replicate_llm: (args: InvokeArgs) =>
        String(args.systemPrompt).includes('"court"') || String(args.systemPrompt).includes('"channels"')
          ? { text: "Sorry, no JSON today", predictionId: "p", model: "m" }
          : modelReply(args),
    });
    const c = controller({ fullText: text(200) }, buildChannelAnalysisInput(new Map([[0, "a"], [1, "b"]]), 2));
    await c.runAnalysis(true);
    const meta = storedMeta();
    expect(meta.aiMatterIntel.summary).toBe("A mention in the Magistrates Court.");
    // said in the system's words; the answer itself goes to the debug console
    expect(meta.aiMatterIntel.entitiesError).toBe(UNREADABLE_ANSWER);
    expect(meta.aiMatterIntel.channelLabelsError).toBe(UNREADABLE_ANSWER);
    expect(warned.some((line) => line.includes("Sorry, no JSON today"))).toBe(true);
    expect(meta).not.toHaveProperty("court");
    expect(calls.find((call) => call.name === "update_transcript_review_metadata")?.args).toEqual({ id: "t1", caseTitle: null });
  });

  it("a stored case title blocks the matter fill and the title change", async () => {
    const c = controller({ fullText: text(200), caseTitle: "R v Stored" });
    await c.runAnalysis(true);
    expect(storedMeta()).not.toHaveProperty("matter");
    expect(calls.find((call) => call.name === "update_transcript_review_metadata")?.args).toEqual({ id: "t1", caseTitle: null });
  });

  it("a refused save ends in the error phase with the store's message; the shown metadata stays", async () => {
    bridge({ update_transcript_case_metadata: () => Promise.reject("Invalid case_metadata JSON: x") });
    const c = controller({ fullText: text(200) });
    await c.runAnalysis(true);
    expect(c.getState()).toMatchObject({ analysisPhase: "error", analysisError: "Invalid case_metadata JSON: x" });
    expect(c.getState().meta.aiMatterIntel).toBeDefined();
  });

  it("an edit made while the replies are awaited survives the analysis", async () => {
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    bridge({ run_replicate_llm: async (args: InvokeArgs) => (await held, modelReply(args)) });
    const c = controller({ fullText: text(200) });
    const run = c.runAnalysis(true);
    await c.setField("prosecutor", "Ms Lee");
    release();
    await run;
    expect(storedMeta()).toMatchObject({ prosecutor: "Ms Lee", court: "Magistrates Court" });
  });
});

describe("when an analysis runs", () => {
  it("100 characters run by hand; 79 are refused without a request", async () => {
    await controller({ fullText: text(100) }).runAnalysis();
    expect(llmCalls()).toHaveLength(2);
    calls.length = 0;
    const c = controller({ fullText: text(79) });
    await c.runAnalysis(true);
    expect(c.getState()).toMatchObject({ analysisError: NOT_ENOUGH_TEXT, analysisPhase: "idle" });
    expect(calls).toEqual([]);
  });

  it("a current record (same hash, summary, names) suppresses a non-forced run but not a forced one", async () => {
    const source = text(200);
    const record = { sourceTextHash: hashMatterSourceText(source), summary: "s", names: ["A"] };
    const c = controller({ fullText: source, caseMetadata: JSON.stringify({ aiMatterIntel: record }) });
    await c.runAnalysis();
    expect(llmCalls()).toEqual([]);
    await c.runAnalysis(true);
    expect(llmCalls()).toHaveLength(2);
  });

  it("during a run, non-forced requests collapse into one re-run when stale; a forced one is dropped", async () => {
    vi.useFakeTimers();
    let release!: () => void;
    let held = new Promise<void>((resolve) => (release = resolve));
    bridge({ run_replicate_llm: async (args: InvokeArgs) => (await held, modelReply(args)) });
    const c = controller({ fullText: text(200) });
    const first = c.runAnalysis(true);
    void c.runAnalysis(true);
    void c.runAnalysis();
    void c.runAnalysis();
    // the text changes during the run, so the stored result is stale afterwards
    row = { ...row, fullText: text(400) };
    c.setInputs(row, null);
    held = Promise.resolve();
    release();
    await first;
    expect(llmCalls()).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(0);
    await vi.waitFor(() => expect(c.getState().analysisPhase).toBe("done"));
    expect(llmCalls()).toHaveLength(4);
    expect(storedMeta().aiMatterIntel.sourceTextHash).toBe(hashMatterSourceText(text(400)));
  });

  it("the pending re-run is skipped when the run left a current record", async () => {
    vi.useFakeTimers();
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    bridge({ run_replicate_llm: async (args: InvokeArgs) => (await held, modelReply(args)) });
    const c = controller({ fullText: text(200) });
    const first = c.runAnalysis(true);
    void c.runAnalysis();
    release();
    await first;
    await vi.advanceTimersByTimeAsync(10);
    expect(llmCalls()).toHaveLength(2);
  });

  it.each([
    ["a completed row of 120 characters", { status: "COMPLETED", fullText: text(120) }, 2],
    ["an errored row", { status: "error", fullText: text(200) }, 2],
    ["a row without a status", { status: null, fullText: text(200) }, 2],
    ["a row still processing", { status: "PROCESSING", fullText: text(200) }, 0],
    ["100 characters", { status: "COMPLETED", fullText: text(100) }, 0],
  ])("automatic run 1800 ms after the inputs settle: %s", async (_, r, requests) => {
    vi.useFakeTimers();
    const c = controller(r);
    c.scheduleAutoRun();
    await vi.advanceTimersByTimeAsync(1799);
    expect(llmCalls()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(llmCalls()).toHaveLength(requests);
  });

  it.each([
    ["after the automatic run", null],
    ["with the record current at opening", JSON.stringify({ aiMatterIntel: { sourceTextHash: hashMatterSourceText(text(200)), summary: "Known." } })],
  ])("%s, saved edits in the hashed text start no paid request; the user's run does", async (_, caseMetadata) => {
    vi.useFakeTimers();
    const c = controller({ fullText: text(200), caseMetadata });
    c.scheduleAutoRun();
    await vi.advanceTimersByTimeAsync(1800);
    const opened = llmCalls().length;
    expect(opened).toBe(caseMetadata ? 0 : 2);
    for (const n of [210, 220]) {
      row = { ...row, fullText: `Edited ${text(n)}`, caseMetadata: stored ?? caseMetadata };
      c.setInputs(row, null);
      c.scheduleAutoRun();
      await vi.advanceTimersByTimeAsync(1800);
    }
    expect(llmCalls()).toHaveLength(opened);
    await c.runAnalysis();
    expect(llmCalls()).toHaveLength(opened + 2);
  });

  it("a change of the inputs before 1800 ms restarts the wait", async () => {
    vi.useFakeTimers();
    const c = controller({ fullText: text(200) });
    c.scheduleAutoRun();
    await vi.advanceTimersByTimeAsync(1000);
    c.scheduleAutoRun();
    await vi.advanceTimersByTimeAsync(1000);
    expect(llmCalls()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(800);
    expect(llmCalls()).toHaveLength(2);
  });
});

describe("saving fields", () => {
  it("the matter setter stores the field and the case title; clearing removes the key and sends a null title", async () => {
    const c = controller({ fullText: "", caseMetadata: JSON.stringify({ keep: true }) });
    await c.setField("matter", "  R v Lee ");
    expect(storedMeta()).toEqual({ keep: true, matter: "R v Lee" });
    await c.setField("matter", " ");
    expect(storedMeta()).toEqual({ keep: true });
    expect(calls.filter((call) => call.name === "update_transcript_review_metadata").map((call) => call.args.caseTitle)).toEqual(["R v Lee", null]);
  });

  it("patchCaseMetadata starts from a copy of the current metadata and shows the result at once", async () => {
    const c = controller({ caseMetadata: '{"a":1}' });
    const pending = c.patchCaseMetadata((meta) => ({ ...meta, b: 2 }));
    expect(c.getState().meta).toEqual({ a: 1, b: 2 });
    await pending;
    expect(storedMeta()).toEqual({ a: 1, b: 2 });
  });

  it("apply suggested writes the record's suggestion", async () => {
    const c = controller({ caseMetadata: JSON.stringify({ aiMatterIntel: { judgeSuggested: "Smith J" } }) });
    await c.applySuggested("judge");
    expect(storedMeta().judge).toBe("Smith J");
  });

  it("without a transcript id nothing is written", async () => {
    const c = controller({ id: "" });
    await c.setField("court", "X");
    await c.runAnalysis(true);
    expect(calls).toEqual([]);
  });
});
