import { afterEach, describe, expect, it } from "vitest";
import { getTranscript, setInvokeBridge, type Transcript } from "../../client";
import { recordingBridge } from "../../testing/recordingBridge";
import { alternativesOf, checkpointsJson, parseCheckpointList, rowReviewState, storedScheduledStart } from "../pageModel";
import { ReviewMetadataWriter } from "./reviewMetadata";
import { EDITOR_ROW_LACKS, TranscriptRowOwner } from "./transcriptRowOwner";

/** A store of one row behind a bridge whose replies the test releases; review writes keep null fields. */
function heldStore(row: Transcript) {
  const stored: Transcript = { ...row };
  const held: { name: string; release: () => void }[] = [];
  setInvokeBridge(
    (name, args) =>
      new Promise((resolve) => {
        held.push({
          name,
          release: () => {
            if (name === "update_transcript_review_metadata")
              for (const [key, value] of Object.entries(args)) if (key !== "id" && value !== null) stored[key] = value;
            resolve(name.startsWith("get_") ? { ...stored } : null);
          },
        });
      }),
  );
  return { stored, held };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

afterEach(() => setInvokeBridge());

describe("transcript row owner", () => {
  it("a checkpoint added while a notes write is in flight is stored, and so are the notes", async () => {
    const { stored, held } = heldStore({ id: "t", checkpointsJson: "[]", notesJson: "{}" });
    const owner = new TranscriptRowOwner("t", { ...stored });
    const review = new ReviewMetadataWriter(owner);
    const notes = review.write({ notesJson: '{"proofreaderSummary":"hello"}' });
    const checkpoint = review.write({ checkpointsJson: '[{"id":"c1","time":3}]' });
    await tick();
    // one write at a time, and the page's copy already holds both
    expect(held).toHaveLength(1);
    expect(owner.row.checkpointsJson).toBe('[{"id":"c1","time":3}]');
    held[0].release();
    await tick();
    held[1].release();
    await Promise.all([notes, checkpoint]);
    expect(stored).toMatchObject({ checkpointsJson: '[{"id":"c1","time":3}]', notesJson: '{"proofreaderSummary":"hello"}' });
  });

  it("a read keeps typed, unsent and in-flight fields and the heavy columns the editor row leaves empty", async () => {
    const owner = new TranscriptRowOwner("t", { id: "t", notesJson: "{}", channelPeaksJson: '{"0":{}}', status: "COMPLETED" });
    let release: (row: Transcript) => void = () => {};
    const reading = owner.read(() => new Promise<Transcript>((r) => (release = r)), { lacks: EDITOR_ROW_LACKS });
    // changed after the read began: the read's value is older; the copy's readers hear of it at once
    const told: unknown[] = [];
    owner.subscribe((row) => told.push(row.notesJson));
    owner.draft({ notesJson: '{"proofreaderSummary":"hello world"}' });
    expect(told).toEqual(['{"proofreaderSummary":"hello world"}']);
    release({ id: "t", notesJson: '{"proofreaderSummary":"hello"}', channelPeaksJson: null, status: "ERROR", caseTitle: "R v Doe" });
    expect(await reading).toEqual({
      id: "t",
      notesJson: '{"proofreaderSummary":"hello world"}',
      channelPeaksJson: '{"0":{}}',
      status: "ERROR",
      caseTitle: "R v Doe",
    });
    // a read that began after a stored change takes the store's value again
    setInvokeBridge(async () => null);
    await owner.write({ notesJson: '{"a":1}' }, async () => undefined);
    owner.merge({ id: "t", notesJson: '{"b":2}', channelPeaksJson: null }, undefined, { lacks: EDITOR_ROW_LACKS });
    // a heavy-columns reply may empty them: it carries them
    expect(owner.row).toMatchObject({ notesJson: '{"b":2}', channelPeaksJson: '{"0":{}}' });
    owner.merge({ id: "t", channelPeaksJson: null });
    expect(owner.row.channelPeaksJson).toBeNull();
  });

  it("a read of the row from anywhere on the page waits for the owner's writes, the queued ones too", async () => {
    const { held } = heldStore({ id: "t", checkpointsJson: "[]", notesJson: "{}" });
    const owner = new TranscriptRowOwner("t", { id: "t", checkpointsJson: "[]", notesJson: "{}" });
    const review = new ReviewMetadataWriter(owner);
    const writes = [review.write({ notesJson: '{"a":1}' }), review.write({ checkpointsJson: '[{"id":"c1","time":3}]' })];
    // another page of the same transcript opens now: its read must come after both writes
    const read = getTranscript("t", { force: true });
    await tick();
    held[0].release();
    await tick();
    expect(held.map((h) => h.name)).toEqual(["update_transcript_review_metadata", "update_transcript_review_metadata"]);
    held[1].release();
    await Promise.all(writes);
    await tick();
    expect(held.map((h) => h.name)).toEqual(["update_transcript_review_metadata", "update_transcript_review_metadata", "get_transcript_for_editor"]);
    held[2].release();
    expect(await read).toMatchObject({ notesJson: '{"a":1}', checkpointsJson: '[{"id":"c1","time":3}]' });
  });

  it("a read that changes nothing keeps the copy and tells no one; one that changes a field does", () => {
    const owner = new TranscriptRowOwner("t", { id: "t", rawJson: "[]", tavikDocumentPath: "/rec/a.tavik", channelPeaksJson: '{"0":{}}' });
    const told: Transcript[] = [];
    owner.subscribe((row) => told.push(row));
    const before = owner.row;
    // the same values, a heavy column the read leaves empty, a text it leaves out
    expect(owner.merge({ id: "t", tavikDocumentPath: "/rec/a.tavik", channelPeaksJson: null }, undefined, { lacks: EDITOR_ROW_LACKS })).toBe(before);
    expect(told).toEqual([]);
    const after = owner.merge({ id: "t", tavikDocumentPath: "/rec/b.tavik" });
    expect(after).not.toBe(before);
    expect(told).toEqual([after]);
    expect(after).toEqual({ id: "t", rawJson: "[]", tavikDocumentPath: "/rec/b.tavik", channelPeaksJson: '{"0":{}}' });
  });

  it("a read that begins while a write is out may be answered from before it: the written value stays once the write has settled", async () => {
    const owner = new TranscriptRowOwner("t", { id: "t", rawJson: "old", status: "COMPLETED" });
    let stored: () => void = () => {};
    const write = owner.write({ rawJson: "new" }, () => new Promise<void>((r) => (stored = r)));
    let answer: (row: Transcript) => void = () => {};
    const reading = owner.read(() => new Promise<Transcript>((r) => (answer = r)));
    await tick();
    stored();
    await write;
    answer({ id: "t", rawJson: "old", status: "ERROR" });
    expect(await reading).toMatchObject({ rawJson: "new", status: "ERROR" });
    // a read that begins after the write settled carries it, and whatever came after
    await owner.read(async () => ({ id: "t", rawJson: "newer" }));
    expect(owner.row.rawJson).toBe("newer");
  });

  it("a refused write reaches its caller, keeps the change unsaved and does not stop the next", async () => {
    const owner = new TranscriptRowOwner("t");
    const refused = owner.write({ caseTitle: "A" }, () => Promise.reject("database is locked"));
    const next = owner.write({ reviewerStatus: "x" }, async (row) => row.caseTitle);
    await expect(refused).rejects.toBe("database is locked");
    expect(await next).toBe("A");
    expect(owner.isUnsaved("caseTitle")).toBe(true);
    expect(owner.isUnsaved("reviewerStatus")).toBe(false);
    owner.merge({ id: "t", caseTitle: "stored", reviewerStatus: "y" });
    expect(owner.row).toMatchObject({ caseTitle: "A", reviewerStatus: "y" });
  });
});

describe("the notes drafts the page reads from the review writer", () => {
  it("follow a read row and the page's typing, tell the page once per change, and the typing outlives an older read", async () => {
    const calls = recordingBridge({ update_transcript_review_metadata: null });
    const owner = new TranscriptRowOwner("t", { id: "t", notesJson: "{}" });
    const review = new ReviewMetadataWriter(owner);
    let told = 0;
    review.subscribe(() => told++);
    const stored = { id: "t", notesJson: '{"proofreaderSummary":"stored","startTimeDetectionDismissed":true}' };
    review.takeRow(rowReviewState(owner.merge(stored)));
    review.takeRow(rowReviewState(owner.row));
    expect([review.values, told]).toEqual([{ sessionSummary: "stored", startTimeDetectionDismissed: true }, 1]);
    // typed while a read of the stored notes is out: the read cannot take the typing back
    let answer: (row: Transcript) => void = () => {};
    const reading = owner.read(() => new Promise<Transcript>((r) => (answer = r)));
    review.setSessionSummary("typed");
    answer(stored);
    review.takeRow(rowReviewState((await reading) ?? owner.row));
    expect([review.values.sessionSummary, told]).toEqual(["typed", 2]);
    // a row without the dismissal keeps the page's; the next write sends both
    review.takeRow(rowReviewState(owner.merge({ id: "t", scheduledStartAt: null })));
    await review.write({});
    const sent = JSON.parse(calls.find((c) => c.name === "update_transcript_review_metadata")?.args.notesJson as string);
    expect(sent).toEqual({ proofreaderSummary: "typed", startTimeDetectionDismissed: true });
  });
});

describe("the review columns the page reads from the owner's copy", () => {
  it("a review write of the browser sample joins the copy and tells the page, and nothing is sent", async () => {
    const calls = recordingBridge({});
    const owner = new TranscriptRowOwner(null, { id: "sample", checkpointsJson: "[]" });
    const review = new ReviewMetadataWriter(owner);
    const seen: Transcript[] = [];
    owner.subscribe((row) => seen.push(row));
    await review.write({ checkpointsJson: checkpointsJson([{ id: "c1", time: 4 }]), selectionHistoryJson: '[{"kind":"alt-transcription","id":"a1"}]' });
    await review.setScheduledStartAt("2026-01-01T09:30:00Z");
    expect(parseCheckpointList(owner.row.checkpointsJson).map((c) => c.time)).toEqual([4]);
    expect(alternativesOf(owner.row.selectionHistoryJson).map((a) => a.id)).toEqual(["a1"]);
    expect(storedScheduledStart(owner.row)).toBe("2026-01-01T09:30:00Z");
    expect(seen.at(-1)).toBe(owner.row);
    expect(calls).toEqual([]);
  });
});

describe("the start time detection's dismissal", () => {
  it("a start stored before the visit dismisses it; the start this visit set does not, when a read brings it back", async () => {
    const calls = recordingBridge({ update_transcript_review_metadata: null });
    const owner = new TranscriptRowOwner("t", { id: "t", notesJson: "{}" });
    const review = new ReviewMetadataWriter(owner);
    await review.setScheduledStartAt("2024-01-15T09:30:00.000Z");
    review.takeRow(rowReviewState(owner.merge({ id: "t", scheduledStartAt: "2024-01-15T09:30:00.000Z" })));
    expect(review.values.startTimeDetectionDismissed).toBeUndefined();
    await review.write({});
    const notes = calls.filter((c) => c.name === "update_transcript_review_metadata").map((c) => JSON.parse(c.args.notesJson as string));
    expect(notes.every((n) => n.startTimeDetectionDismissed === undefined)).toBe(true);
    // another start, set elsewhere, leaves nothing to detect
    review.takeRow(rowReviewState(owner.merge({ id: "t", scheduledStartAt: "2024-01-15T10:00:00.000Z" })));
    expect(review.values.startTimeDetectionDismissed).toBe(true);
  });
});
