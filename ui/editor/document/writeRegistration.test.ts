import { afterEach, describe, expect, it, vi } from "vitest";
import { getTranscript, setInvokeBridge } from "../../client";
import * as rowCache from "../../client/rowCache";
import { recordingBridge } from "../../testing/recordingBridge";
import { ReviewMetadataWriter } from "./reviewMetadata";
import { rowWritesOf } from "./rowWrites";
import { run } from "./testWords";
import { TranscriptRowOwner } from "./transcriptRowOwner";
import { WordsWriteBack } from "./writeBack";

vi.mock("../../client/rowCache", async (original) => {
  const actual = await original<typeof import("../../client/rowCache")>();
  return { ...actual, writeTranscriptRow: vi.fn(actual.writeTranscriptRow) };
});

const replies = {
  update_transcript_data: null,
  update_transcript_review_metadata: null,
  update_transcript_status: null,
  update_transcript_duration: null,
  update_transcript_error: null,
  update_transcript_activity_analysis: null,
  schedule_tavik_document_sync: null,
  get_transcript_for_editor: { id: "t1" },
};

afterEach(() => {
  setInvokeBridge();
  vi.mocked(rowCache.writeTranscriptRow).mockClear();
});

/** Each of the page's writers over one owner, as the page makes them. */
const saves: [string, (owner: TranscriptRowOwner) => Promise<unknown>, string][] = [
  [
    "a words save",
    (owner) => {
      const writeBack = new WordsWriteBack({ transcriptId: "t1", owner });
      writeBack.applyRow({ id: "t1", rawJson: JSON.stringify(run("A", 2)) });
      return writeBack.changeWords(run("B", 2), { save: "now" });
    },
    "update_transcript_data",
  ],
  ["a review write", (owner) => new ReviewMetadataWriter(owner).write({ caseTitle: "R v Doe" }), "update_transcript_review_metadata"],
  ["a status write", (owner) => rowWritesOf(owner).status("COMPLETED"), "update_transcript_status"],
  ["a duration write", (owner) => rowWritesOf(owner).duration(12), "update_transcript_duration"],
  ["a failure", (owner) => rowWritesOf(owner).failure("boom"), "update_transcript_error"],
  ["a speech analysis", (owner) => rowWritesOf(owner).activityAnalysis(() => "{}"), "update_transcript_activity_analysis"],
];

describe("a save through the row owner", () => {
  it.each(saves)("%s is registered as a row write once, and a read sent meanwhile waits for it", async (_name, save, command) => {
    const calls = recordingBridge(replies);
    const owner = new TranscriptRowOwner("t1", { id: "t1" });
    const saved = save(owner);
    const read = getTranscript("t1");
    await Promise.all([saved, read]);
    expect(vi.mocked(rowCache.writeTranscriptRow)).toHaveBeenCalledTimes(1);
    const names = calls.map((c) => c.name);
    expect(names.indexOf(command)).toBeGreaterThanOrEqual(0);
    expect(names.indexOf("get_transcript_for_editor")).toBeGreaterThan(names.indexOf(command));
  });
});
