// "audio-to-mp3" on the real core's preparation job.
import { expect, it, vi } from "vitest";
import { getTranscript, processAudioFiles } from "../../../ui/client";
import { describeWithCore, fixture, useCoreBridge } from "../../../ui/testing/coreBridge";
import { createStepInput } from "../model/records";
import { createAudioLocationFromPath } from "../model/validation";
import { createAudioToMp3Step } from "./audioToMp3";

describeWithCore("audio to MP3 through the core", () => {
  useCoreBridge();

  it("an M4A and a WAV end as one MP3 named by the row; one M4A passes through", async () => {
    vi.spyOn(console, "info").mockImplementation(() => {});
    const id = await processAudioFiles({ files: [fixture("speech.wav")], metadata: { knownSpeakers: [] } } as never);
    const step = createAudioToMp3Step();
    const inputs = [fixture("speech.m4a"), fixture("speech.wav")].map(createAudioLocationFromPath);
    const output = await step.run(createStepInput(inputs, { stepId: step.id, executionId: id }));
    expect(output.error).toBeUndefined();
    const mp3 = (output.data as { filePath: string }).filePath;
    expect(mp3.toLowerCase().endsWith(".mp3")).toBe(true);
    const row = await getTranscript(id, { full: true, force: true });
    expect(row?.fileUrl).toBe(mp3);

    const single = await step.run(createStepInput(inputs.slice(0, 1), { stepId: step.id, executionId: id }));
    expect(single.data).toBe(inputs[0]);
    expect(single.metadata).toEqual({ inputFileCount: 1, passThrough: true });
  });
});
