import { afterEach, describe, expect, it } from "vitest";
import { setInvokeBridge } from "../client";
import { recordingBridge } from "../testing/recordingBridge";
import { buildLlmUsageEvent, normalizeQaLines, runLlmTextCompletion } from "./llmText";

afterEach(() => setInvokeBridge());

const reply = (usage?: unknown) => ({ text: "  Q.  Why?\n", predictionId: "p1", model: "m/x", usage, requestId: "r1", predictionStatus: "succeeded" });

describe("language-model completion", () => {
  it("without a transcript id nothing is recorded; the text comes back trimmed", async () => {
    const calls = recordingBridge({ run_replicate_llm: reply() });
    const out = await runLlmTextCompletion({ systemPrompt: "s", userText: "u" });
    expect(out.text).toBe("Q.  Why?");
    expect(calls.map((c) => c.name)).toEqual(["run_replicate_llm"]);
    // no model given: the core's default is asked for with null
    expect(calls[0].args).toEqual({ systemPrompt: "s", userText: "u", modelVersion: null });
  });

  it("with one, the run's row goes to the core's ledger append", async () => {
    const calls = recordingBridge({
      run_replicate_llm: reply({ cost: 0.0123 }),
      append_transcript_usage_events: { eventCount: 2 },
    });
    await runLlmTextCompletion({ systemPrompt: "s", userText: "u", transcriptId: "t", stepId: "qa-llm-format" });
    const write = calls.find((c) => c.name === "append_transcript_usage_events")!.args;
    const events = JSON.parse(String(write.eventsJson));
    expect(events.map((e: { idempotencyKey: string }) => e.idempotencyKey)).toEqual(["llm:t:p1"]);
    expect(events[0]).toMatchObject({ stepIdSnapshot: "qa-llm-format", costUsd: 0.0123, usageStage: "text-to-text" });
  });

  it("a failing ledger write never stops the completion", async () => {
    setInvokeBridge(async (name) => {
      if (name === "run_replicate_llm") return reply();
      throw "database is locked";
    });
    await expect(runLlmTextCompletion({ systemPrompt: "s", userText: "u", transcriptId: "t" })).resolves.toMatchObject({ text: "Q.  Why?" });
  });

  const costs = [
    { usage: { cost: 0.0123 }, cost: 0.0123 }, // cost without total_cost
    { usage: { total_cost: 0.2, cost: 0.1 }, cost: 0.2 }, // total_cost wins
    { usage: { billing: { total_cost: 0.3 } }, cost: 0.3 },
    { usage: { cost: Number.NaN }, cost: null }, // NaN is no number
    { usage: undefined, cost: null }, // no usage: a null cost
  ];
  for (const c of costs) {
    it(`cost of ${JSON.stringify(c.usage)}`, () => {
      expect(buildLlmUsageEvent({ systemPrompt: "", userText: "", transcriptId: "t" }, reply(c.usage)).costUsd).toBe(c.cost);
    });
  }

  it("tokens are estimated from lengths: 10 + 7 characters give 5 input tokens", () => {
    const e = buildLlmUsageEvent({ systemPrompt: "0123456789", userText: "abcdefg", transcriptId: "t" }, { ...reply(), text: "x" });
    expect([e.inputTokens, e.outputTokens, e.totalTokens, e.stepIdSnapshot]).toEqual([5, 1, 6, "llm-text-completion"]);
  });
});

describe("Q&A lines", () => {
  const cases = [
    { input: "q: Where were you?", out: "Q.  Where were you?" }, // q: becomes Q. and two spaces
    { input: "  A.   At home.  ", out: "A.  At home." }, // white space after the marker goes
    { input: "HIS HONOUR: Proceed.\nQ. Next?\n\na: Yes", out: "Q.  Next?\nA.  Yes" }, // other lines drop
    { input: "Quite so.", out: "" }, // a word starting with q is no marker
  ];
  for (const c of cases) it(JSON.stringify(c.input), () => expect(normalizeQaLines(c.input)).toBe(c.out));
});
