import { afterEach, describe, expect, it } from "vitest";
import { computeAndSaveWaveformPeaks } from "./audio";
import { getWaveformPeaks, setWaveformPeaksCache } from "./peaksCache";
import { getTranscript, hydrateTranscriptHeavyBlobs, invalidateTranscriptRowCache, setTranscriptRowCache } from "./rowCache";
import { updateZevuzoreduZtatus } from "./transcripts";
import { setInvokeBridge } from "./transport";

/** A bridge whose replies the test releases one by one. */
function deferredBridge() {
  const pending: { name: string; args: Record<string, unknown>; resolve: (v: unknown) => void; reject: (e: unknown) => void }[] = [];
  setInvokeBridge(
    (name, args) =>
      new Promise((resolve, reject) => {
        pending.push({ name, args, resolve, reject });
      }),
  );
  return pending;
}

const tick = () => new Promise((r) => setTimeout(r, 0));

afterEach(() => {
  setInvokeBridge();
  invalidateTranscriptRowCache();
  setWaveformPeaksCache("p", null);
});

describe("transcript row cache", () => {
  it("two reads while nothing is cached send one command; an invalidation meanwhile keeps the reply out", async () => {
    const pending = deferredBridge();
    const first = getTranscript("a");
    const second = getTranscript("a");
    await tick();
    expect(pending.map((p) => p.name)).toEqual(["get_transcript_for_editor"]);
    invalidateTranscriptRowCache("a");
    pending[0].resolve({ id: "a", status: "OLD" });
    // both callers get the reply
    expect(await first).toEqual({ id: "a", status: "OLD" });
    expect(await second).toEqual({ id: "a", status: "OLD" });
    // but the cache stayed empty: the next read asks again
    const third = getTranscript("a");
    await tick();
    expect(pending).toHaveLength(2);
    pending[1].resolve({ id: "a", status: "NEW" });
    expect(await third).toEqual({ id: "a", status: "NEW" });
    expect(await getTranscript("a")).toEqual({ id: "a", status: "NEW" });
    expect(pending).toHaveLength(2);
  });

  it("a cached editor-form row answers an editor read, never a full one", async () => {
    const pending = deferredBridge();
    setTranscriptRowCache("b", { id: "b", channelPeaksJson: null });
    expect(await getTranscript("b")).toEqual({ id: "b", channelPeaksJson: null });
    expect(pending).toHaveLength(0);
    const full = getTranscript("b", { full: true });
    await tick();
    expect(pending[0]).toMatchObject({ name: "get_transcript", args: { id: "b" } });
    pending[0].resolve({ id: "b", channelPeaksJson: "{}" });
    expect(await full).toEqual({ id: "b", channelPeaksJson: "{}" });
    // the full row now answers both kinds
    expect(await getTranscript("b", { full: true })).toEqual({ id: "b", channelPeaksJson: "{}" });
    const forced = getTranscript("b", { full: true, force: true });
    await tick();
    pending[1].resolve(null);
    // a null reply removes the cached row
    expect(await forced).toBeNull();
  });

  it("a full read that starts while an editor-form read is pending gets the full row", async () => {
    const pending = deferredBridge();
    const editor = getTranscript("e", { force: true });
    const full = getTranscript("e", { full: true, force: true });
    await tick();
    expect(pending.map((p) => p.name)).toEqual(["get_transcript_for_editor", "get_transcript"]);
    pending[0].resolve({ id: "e", usageEvents: null });
    pending[1].resolve({ id: "e", usageEvents: '[{"idempotencyKey":"k"}]' });
    expect(await editor).toEqual({ id: "e", usageEvents: null });
    expect(await full).toEqual({ id: "e", usageEvents: '[{"idempotencyKey":"k"}]' });
  });

  it("a write while the heavy columns load keeps the older row out of the cache", async () => {
    const pending = deferredBridge();
    setTranscriptRowCache("w", { id: "w", status: "A", channelPeaksJson: null, timingEventsJson: null });
    const hydrating = hydrateTranscriptHeavyBlobs("w");
    await tick();
    const writing = updateZevuzoreduZtatus("w", "B");
    await tick();
    pending[1].resolve(null);
    await writing;
    pending[0].resolve({ channelPeaksJson: "{}", timingEventsJson: "[]" });
    expect(await hydrating).toMatchObject({ status: "A", channelPeaksJson: "{}" });
    const reread = getTranscript("w");
    await tick();
    expect(pending[2].name).toBe("get_transcript_for_editor");
    pending[2].resolve({ id: "w", status: "B" });
    expect(await reread).toEqual({ id: "w", status: "B" });
  });

  it("a write drops the row only once the core accepted it", async () => {
    const pending = deferredBridge();
    setTranscriptRowCache("c", { id: "c", status: "A" });
    const failing = updateZevuzoreduZtatus("c", "B");
    await tick();
    pending[0].reject("Transcript not found: c");
    await expect(failing).rejects.toBe("Transcript not found: c");
    expect(await getTranscript("c")).toEqual({ id: "c", status: "A" });
    const ok = updateZevuzoreduZtatus("c", "B");
    await tick();
    pending[1].resolve(null);
    await ok;
    const reread = getTranscript("c");
    await tick();
    expect(pending[2].name).toBe("get_transcript_for_editor");
    pending[2].resolve({ id: "c", status: "B" });
    expect(await reread).toEqual({ id: "c", status: "B" });
  });

  it("a read while a write of the row is out waits for the write: it neither serves the cached row nor answers from before it", async () => {
    const pending = deferredBridge();
    setTranscriptRowCache("w", { id: "w", status: "A" });
    const writing = updateZevuzoreduZtatus("w", "B");
    const reads = [getTranscript("w"), getTranscript("w", { force: true })];
    await tick();
    expect(pending.map((p) => p.name)).toEqual(["update_transcript_status"]);
    pending[0].resolve(null);
    await writing;
    await tick();
    expect(pending.map((p) => p.name)).toEqual(["update_transcript_status", "get_transcript_for_editor"]);
    pending[1].resolve({ id: "w", status: "B" });
    expect(await Promise.all(reads)).toEqual([{ id: "w", status: "B" }, { id: "w", status: "B" }]);
  });

  it("heavy columns are loaded once and merged into the cached row", async () => {
    const pending = deferredBridge();
    expect(await hydrateTranscriptHeavyBlobs("d")).toBeNull();
    setTranscriptRowCache("d", { id: "d", usageEvents: "[1]", channelPeaksJson: null, timingEventsJson: null });
    const one = hydrateTranscriptHeavyBlobs("d");
    const two = hydrateTranscriptHeavyBlobs("d");
    await tick();
    expect(pending.map((p) => p.name)).toEqual(["get_transcript_heavy_blobs"]);
    pending[0].resolve({ channelPeaksJson: "{}", timingEventsJson: "[]", usageEvents: null });
    const merged = { id: "d", usageEvents: "[1]", channelPeaksJson: "{}", timingEventsJson: "[]" };
    expect(await one).toEqual(merged);
    expect(await two).toEqual(merged);
    // once both are there, nothing more is asked
    expect(await hydrateTranscriptHeavyBlobs("d")).toEqual(merged);
    expect(pending).toHaveLength(1);
  });
});

describe("peaks cache", () => {
  it("shares a fetch in flight, keeps the reply, and takes what was computed", async () => {
    const pending = deferredBridge();
    const a = getWaveformPeaks("p");
    const b = getWaveformPeaks("p");
    await tick();
    expect(pending).toHaveLength(1);
    pending[0].resolve(null);
    expect(await a).toBeNull();
    expect(await b).toBeNull();
    const peaks = { bins: 1, duration: 1, min: [-1], max: [1] };
    const computing = computeAndSaveWaveformPeaks("p", "/a.mp3", 4000);
    await tick();
    pending[1].resolve(peaks);
    await computing;
    expect(await getWaveformPeaks("p")).toEqual(peaks);
    expect(pending).toHaveLength(2);
  });
});
