// A row read again on the real core: the page's digests of the words it holds must be the core's,
// or every read after a sync would move the words again.
import { expect, it } from "vitest";
import { describeWithCore, fixture, useCoreBridge } from "../testing/coreBridge";
import { processAudioFiles, updateTranscriptData, updateTranscriptReviewMetadata } from "./index";
import { readTranscriptRowAgain } from "./rowCache";

describeWithCore("a row read again", () => {
  useCoreBridge();

  it("leaves out the words the reader holds, and carries them when the stored ones differ", async () => {
    const id = await processAudioFiles({ files: [fixture("speech.wav")], metadata: { knownSpeakers: [] } } as never);
    const rawJson = JSON.stringify([{ word: "Gööd", start: 0.5, end: 0.9, speaker: "A" }, { word: "morning—", start: 1, end: 1.4 }]);
    const editHistoryJson = JSON.stringify({ version: 2, baselineWords: [{ word: "Good" }] });
    await updateTranscriptData(id, "Gööd morning—", rawJson, "Gööd morning—");
    await updateTranscriptReviewMetadata(id, { editHistoryJson });

    const light = await readTranscriptRowAgain(id, { rawJson, editHistoryJson });
    expect(light).toMatchObject({ id, fullText: "Gööd morning—" });
    for (const key of ["rawJson", "editHistoryJson", "omittedDigests"]) expect(light, key).not.toHaveProperty(key);

    for (const held of [{ rawJson: "[]", editHistoryJson }, { rawJson, editHistoryJson: null }])
      expect(await readTranscriptRowAgain(id, held)).toMatchObject({ id, rawJson, editHistoryJson });
  });
});
