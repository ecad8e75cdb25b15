// The court-formatting step on the real core, its language model the fake service.
import { afterEach, expect, it, vi } from "vitest";
import { describeWithCore, useCoreBridge } from "../../../ui/testing/coreBridge";
import { useFakeReplicate } from "../../../ui/testing/fakeReplicate";
import { createStepInput, type WordJson } from "../model/records";
import { CourtFormattingStep } from "./courtSteps";

afterEach(() => vi.restoreAllMocks());

describeWithCore("court formatting through the core", () => {
  const fake = useFakeReplicate();
  useCoreBridge(() => fake().coreEnv());

  it("splices a two-speaker chunk relabelled by the model, the matched words keeping their times", async () => {
    vi.spyOn(console, "info").mockImplementation(() => {});
    const w = (word: string, start: number, speaker: string): WordJson => ({ word, start, end: start + 0.4, speaker, confidence: 0.8 });
    const words = [w("please", 0, "SPEAKER_00"), w("sit", 0.5, "SPEAKER_00"), w("down", 1, "SPEAKER_00"), w("thank", 2, "SPEAKER_01"), w("you", 2.5, "SPEAKER_01")];
    await fake().scriptModelRuns([{ status: "succeeded", output: ["HIS HONOUR: Please sit down.\n", "SPEAKER_01: Thank you."] }]);
    const out = await new CourtFormattingStep().run(createStepInput(words, { stepId: "court-formatting" }));
    const spoken = (out.data as WordJson[]).filter((word) => word.word !== "\u200B");
    expect(spoken.map((word) => [word.word, word.speaker, word.start, word.end, word.tokenOrigin])).toEqual([
      ["Please", "HIS HONOUR", 0, 0.4, "whisperx"],
      ["sit", "HIS HONOUR", 0.5, 0.9, "whisperx"],
      ["down.", "HIS HONOUR", 1, 1.4, "whisperx"],
      ["Thank", "SPEAKER_01", 2, 2.4, "whisperx"],
      ["you.", "SPEAKER_01", 2.5, 2.9, "whisperx"],
    ]);
    expect(out.metadata?.courtFormatting).toMatchObject({ chunksProcessed: 1, chunksRejectedForSpeakerCollapse: 0 });
    const [create] = (await fake().requests()).filter((request) => request.method === "POST" && request.path.includes("/models/"));
    expect(JSON.parse(create.body).input.prompt).toContain("SPEAKER_00: please sit down\nSPEAKER_01: thank you");
  });
});
