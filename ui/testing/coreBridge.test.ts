// The test bridge on the real core: dispatch as the shell gives it (inline and task commands,
// rejection texts, events), the fake speech service scripted from the test, and the usage ledger
// written by ten writers at once.
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, expect, it } from "vitest";
import { getSetting, getTranscript, invoke, isInsideShell, listen, processAudioFiles, waitForJobResult } from "../client";
import { CORE_EVENTS } from "../common/storage";
import { applyUsageAiEventToLedger, type UsageRow } from "../../pipeline/ts";
import { describeWithCore, fixture, useCoreBridge } from "./coreBridge";
import { useFakeReplicate } from "./fakeReplicate";

// ffmpeg that takes a second before it starts, so that a job is still running when asked about
const slowTools = mkdtempSync(join(tmpdir(), "tavik-slow-ffmpeg-"));
writeFileSync(join(slowTools, "ffmpeg"), '#!/bin/sh\nsleep 1\nexec /usr/bin/ffmpeg "$@"\n');
chmodSync(join(slowTools, "ffmpeg"), 0o755);
afterAll(() => rmSync(slowTools, { recursive: true, force: true }));

describeWithCore("dispatch through the test bridge", () => {
  const core = useCoreBridge({ PATH: `${slowTools}:${process.env.PATH}` });

  it("answers and rejects as the shell does", async () => {
    expect(isInsideShell()).toBe(true);
    expect(await invoke("probe_speech_vad")).toBe(true);
    await expect(invoke("Get_recipe")).rejects.toBe("Command Get_recipe not found");
    await expect(invoke("update_transcript_status", { id: "x" })).rejects.toBe(
      "invalid args `status` for command `update_transcript_status`: command update_transcript_status missing required key status",
    );
  });

  it("an inline command is answered while a task waits on a job, and job events reach listen", async () => {
    const progress: unknown[] = [];
    const unlisten = listen(CORE_EVENTS.jobProgress, (payload) => progress.push(payload));
    const jobId = await invoke<string>("segment_audio_file_via_job", { filePath: fixture("speech.wav"), segmentSeconds: 1 });
    const order: string[] = [];
    const waited = waitForJobResult(jobId, 60_000).then((job) => {
      order.push("wait");
      return job as { status: string; payload: { files?: unknown[] } };
    });
    await getSetting("anything").then(() => order.push("get_setting"));
    const job = await waited;
    unlisten();
    expect(order).toEqual(["get_setting", "wait"]);
    expect(job.status).toBe("done");
    expect(job.payload.files?.length).toBeGreaterThan(0);
    expect(progress.length).toBeGreaterThan(0);
    expect(progress.every((p) => (p as { id?: string }).id === jobId)).toBe(true);
    expect(core().events.some((e) => e.event === CORE_EVENTS.jobProgress)).toBe(true);
  });

  it("ten usage events of one transcript started together leave ten ledger rows", async () => {
    const id = await processAudioFiles({ files: [fixture("speech.wav")], metadata: { knownSpeakers: [] } } as never);
    const row = (n: number): UsageRow => ({
      idempotencyKey: `asr:${id}:chunked:p${n}`,
      kind: "ASR",
      provider: "replicate",
      createdAt: new Date(Date.UTC(2026, 0, 1, 0, 0, n)).toISOString(),
      costUsd: 0.01 * (n + 1),
      metadata: { replicate: { predictionId: `p${n}` } },
    });
    await Promise.all(Array.from({ length: 10 }, (_, n) => applyUsageAiEventToLedger(row(n), { transcriptId: id, executionId: id, stepId: "chunked" })));
    const stored = await getTranscript(id, { full: true, force: true });
    const rows = JSON.parse(String(stored?.usageEvents)) as UsageRow[];
    expect(rows.map((r) => r.idempotencyKey).sort()).toEqual(Array.from({ length: 10 }, (_, n) => row(n).idempotencyKey).sort());
    // 0.01 + 0.02 + ... + 0.10, all of it speech
    expect(stored?.totalAsrCostUsd).toBeCloseTo(0.55, 12);
    expect(stored?.totalAiCostUsd).toBe(stored?.totalAsrCostUsd);
  });
});

const createPrediction = () =>
  invoke("create_replicate_prediction", {
    audioUrl: "http://127.0.0.1:1/a.mp3",
    webhookUrl: null,
    modelVersion: "fake/whisperx:v1",
    apiToken: "r8_fake_token_123",
    hfToken: "",
    prompt: "",
    caseMetadata: null,
  }) as Promise<{ id: string }>;

describeWithCore("the speech service fake scripted from a test", () => {
  const fake = useFakeReplicate();
  useCoreBridge(() => fake().coreEnv());

  it("records an upload with the file's name", async () => {
    const uploaded = (await invoke("upload_file_to_replicate", { filePath: fixture("speech.wav") })) as string;
    expect(typeof uploaded).toBe("string");
    expect((await fake().uploads()).map((u) => u.name)).toContain("speech.wav");
    const upload = (await fake().requests()).find((r) => r.path === "/v1/files");
    expect(upload).toMatchObject({ method: "POST", headers: { Authorization: "Token r8_fake_token_123" } });
    expect((await fake().uploads()).find((u) => u.name === "speech.wav")?.size).toBeGreaterThan(1000);
  });

  it("a scripted speech output comes back through get_replicate_prediction", async () => {
    const output = { segments: [{ start: 1.5, end: 2.5, text: "scripted words" }] };
    await fake().scriptPredictions([{ status: "processing" }, { status: "succeeded", output }]);
    const created = await createPrediction();
    const reads = [];
    for (let i = 0; i < 2; i++) reads.push((await invoke("get_replicate_prediction", { predictionId: created.id })) as { status: string; output: unknown });
    expect(reads.map((r) => r.status)).toEqual(["processing", "succeeded"]);
    expect(reads[1].output).toEqual(output);
  });

  it("the echo behaviour answers the prefix and the user text", async () => {
    await fake().echoModelRuns("ECHO: ");
    const answer = await invoke("run_replicate_llm", { systemPrompt: "Be brief.", userText: "the witness said yes", modelVersion: null });
    expect(JSON.stringify(answer)).toContain("ECHO: the witness said yes");
    const run = (await fake().requests()).filter((r) => r.path.endsWith("/predictions") && r.method === "POST").at(-1);
    expect(JSON.parse(run!.body).input).toMatchObject({ prompt: "the witness said yes", system_prompt: "Be brief." });
  });

  it("an injected reply and switched-off costs", async () => {
    const { id } = await createPrediction();
    await fake().inject("read", { status: 502, body: "bad gateway" });
    await expect(invoke("get_replicate_prediction", { predictionId: id })).rejects.toMatch(/502/);
    await fake().reportCost(false);
    const read = (await invoke("get_replicate_prediction", { predictionId: id })) as Record<string, unknown>;
    expect(read.usage ?? null).toBeNull();
  });
});

