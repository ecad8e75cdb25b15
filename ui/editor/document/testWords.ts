// Word records for the document model's tests.
import type { EditorWord } from "./words";

export function w(word: string, start: number, end: number, extra: Partial<EditorWord> = {}): EditorWord {
  return { start, end, word, punctuation: "", isFiller: false, isCorrected: false, ...extra };
}

/** Words "t0 t1 …" one second each from `from`, all with one speaker. */
export function run(speaker: string, count: number, from = 0, extra: Partial<EditorWord> = {}): EditorWord[] {
  return Array.from({ length: count }, (_, i) => w(`${speaker.toLowerCase()}${i}`, from + i, from + i + 1, { speaker, ...extra }));
}
