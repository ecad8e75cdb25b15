// The browser tier's fake bridge against the real core: a row recorded from the core, given to the
// fake, must come back from the fake's editor row, heavy-columns reply and lists exactly as the
// core answers them, so the fake's shapes cannot drift from the core's.
import { afterAll, expect, it, vi } from "vitest";
import {
  appendTranscriptTimingEvent,
  appendTranscriptUsageEvents,
  invoke,
  processAudioFiles,
  updateTranscriptChannelFiles,
  updateTranscriptChannelPeaks,
  updateTranscriptChannelVolumeData,
  updateTranscriptData,
  updateTranscriptOvertalkRegions,
  updateTranscriptReviewMetadata,
  updateZevuzoreduZtepResults,
} from "../client";
import { describeWithCore, fixture, useCoreBridge } from "./coreBridge";
import { installFakeBridge } from "./fakeBridge.mjs";

// each read by its name and arguments; the row read again without its words, whose digests come from the same hash
const READS: [string, Record<string, unknown>][] = [
  ["get_transcript_for_editor", {}],
  ["get_transcript_for_editor", { withoutWords: true }],
  ["get_transcript_heavy_blobs", {}],
];
const LISTS = ["get_all_zevuzoreduz_summary", "get_all_zevuzoreduz_summary_light"];
const calls: [string, Record<string, unknown>][] = [...READS, ...LISTS.map((name): [string, Record<string, unknown>] => [name, {}])];

describeWithCore("the fake bridge's rows", () => {
  useCoreBridge();
  afterAll(() => {
    delete (globalThis as { __tavikFakeBridge?: unknown }).__tavikFakeBridge;
  });

  it("answer the editor row, the heavy columns and both lists as the core does, for a row with every large column filled", async () => {
    const id = await processAudioFiles({ files: [fixture("speech.wav")], metadata: { knownSpeakers: [] } } as never);
    const words = [{ word: "Good", start: 0.5, end: 0.9, speaker: "A" }];
    await updateTranscriptData(id, "Good", JSON.stringify(words), "Good");
    // notes that name the recordings of a hearing of several, which the full list reads from them
    await updateTranscriptReviewMetadata(id, {
      editHistoryJson: JSON.stringify({ version: 2, baselineWords: [{ ...words[0], word: "Gööd" }] }),
      notesJson: JSON.stringify({ sourceRecordings: ["/r/call 1.m4a", "/r/call 2.m4a"] }),
    });
    await updateTranscriptChannelPeaks(id, JSON.stringify({ 0: { bins: 2, duration: 1, min: [-0.5, -0.4], max: [0.5, 0.4] } }));
    await updateTranscriptChannelVolumeData(id, JSON.stringify({ 0: { windowSec: 0.5, rms: [0.1, 0.2] } }));
    await updateTranscriptOvertalkRegions(id, JSON.stringify([{ start: 1, end: 2, channels: [0, 1] }]));
    await updateZevuzoreduZtepResults(id, JSON.stringify([{ stepId: "word-timing-qa", metadata: { timingQaScore: 97 } }]));
    await updateTranscriptChannelFiles(id, JSON.stringify({ allMixPath: "/rec/mix.mp3", channelPaths: ["/rec/c0.mp3"] }));
    await appendTranscriptUsageEvents(id, JSON.stringify([{ idempotencyKey: `asr:${id}:p1`, kind: "ASR", provider: "replicate", createdAt: "2026-01-01T00:00:00Z", costUsd: 0.01 }]));
    await appendTranscriptTimingEvent(id, { kind: "timing.job", value: {} });
    // the timing log is written by its own writer, after the call has returned
    await vi.waitFor(async () => expect((await invoke<Record<string, unknown>>("get_transcript_heavy_blobs", { id })).timingEventsJson).not.toBeNull(), { timeout: 20_000 });

    const full = await invoke<Record<string, unknown>>("get_transcript", { id });
    const core = await Promise.all(calls.map(([name, args]) => invoke(name, name.startsWith("get_all") ? {} : { id, ...args })));
    // every large column the editor row leaves out is filled, so an empty one there is the core's doing
    for (const [key, value] of Object.entries(core[2] as object)) expect(value, key).not.toBeNull();
    expect(Object.values((core[1] as { omittedDigests: object }).omittedDigests)).not.toContain(null);

    const coreBridge = globalThis.__tavikBridge;
    try {
      installFakeBridge({ $transcripts: { [id]: { ...full } } });
      const fake = globalThis.__tavikBridge!;
      for (const [k, [name, args]] of calls.entries()) {
        const answered = await fake.invoke(name, name.startsWith("get_all") ? {} : { id, ...args });
        const label = `${name} ${JSON.stringify(args)}`;
        expect(answered, label).toEqual(core[k]);
        const keys = (value: unknown) => Object.keys((Array.isArray(value) ? value[0] : value) as object);
        expect(keys(answered), `${label}: the keys in the core's order`).toEqual(keys(core[k]));
      }
      expect(await fake.invoke("get_transcript", { id })).toEqual(full);
    } finally {
      globalThis.__tavikBridge = coreBridge;
    }
  });
});
