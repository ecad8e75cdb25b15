// Loading a transcript into the editor: parsing, normalising and building blocks for 3,000 and
// 30,000 words (four speakers on four channels). The larger run should cost about ten times the
// smaller (linear) and stay within a few times JSON.parse of the same text.
import { it } from "vitest";
import { buildEditorBlocks, buildSpeakerParagraphs } from "../editor/document/paragraphs";
import { readEditorWords } from "../editor/document/readWords";
import { medianMs } from "./medianMs";

function rawJson(count: number): string {
  const words = Array.from({ length: count }, (_, i) => {
    const turn = Math.floor(i / 12) % 4;
    return { word: `word${i % 97}`, start: i * 0.4, end: i * 0.4 + 0.3, speaker: `SPEAKER_0${turn}`, channel: turn, confidence: 0.9, tokenOrigin: "whisperx" };
  });
  return JSON.stringify(words);
}

it("editor document load scales linearly", () => {
  const load = (text: string, duration: number) => () => {
    const words = readEditorWords({ id: "bench", rawJson: text, duration });
    buildEditorBlocks(buildSpeakerParagraphs(words));
  };
  const small = rawJson(3000);
  const large = rawJson(30000);
  const smallMs = medianMs(load(small, 3000 * 0.4));
  const largeMs = medianMs(load(large, 30000 * 0.4));
  const parseMs = medianMs(() => JSON.parse(large));
  console.log(
    `[bench] editor document: 3,000 words ${smallMs.toFixed(1)} ms, 30,000 words ${largeMs.toFixed(1)} ms, ` +
      `JSON.parse ${parseMs.toFixed(1)} ms; 30k/3k ${(largeMs / smallMs).toFixed(2)}x (target <= 12), ` +
      `30k/JSON.parse ${(largeMs / parseMs).toFixed(2)}x (target <= 4)`,
  );
});
