// Persisting the edit history of a 30,000-word transcript after 50 one-word edits, against
// serialising its word list once in the same run. Slices keep the history near the list's own
// size: the ratio should stay at or below 1.5.
import { it } from "vitest";
import { commitEdit, loadHistory, serializeHistory } from "../editor/history/historyModel";
import type { EditorWord } from "../editor/document/words";
import { medianMs } from "./medianMs";

function words(count: number): EditorWord[] {
  return Array.from({ length: count }, (_, i) => {
    const turn = Math.floor(i / 12) % 4;
    return { word: `word${i % 97}`, start: i * 0.4, end: i * 0.4 + 0.3, speaker: `SPEAKER_0${turn}`, channel: turn, confidence: 0.9, punctuation: "", isFiller: false, isCorrected: false, tokenOrigin: "whisperx" };
  });
}

it("edit history persist against one word-list serialisation", () => {
  const loaded = words(30_000);
  let state = loadHistory(null, loaded);
  for (let i = 0; i < 50; i++) {
    const at = i * 600;
    state = commitEdit(state, state.head.map((w, j) => (j === at ? { ...w, word: `fixed${i}`, tokenOrigin: "user" } : w)), { editType: "TEXT_CORRECTION", description: "Edited segment · SPEAKER_00" });
  }
  const persistMs = medianMs(() => serializeHistory(state), 15);
  const listMs = medianMs(() => JSON.stringify(state.head), 15);
  console.log(
    `[bench] edit history: persist ${persistMs.toFixed(1)} ms (${(serializeHistory(state).length / 1e6).toFixed(2)} MB), ` +
      `word list ${listMs.toFixed(1)} ms (${(JSON.stringify(state.head).length / 1e6).toFixed(2)} MB); ratio ${(persistMs / listMs).toFixed(2)}x (target <= 1.5)`,
  );
});
