// The transcript-wide text selection: the view publishes a reader, the page's actions read it.
import type { EditorBlock } from "../document/paragraphs";
import type { TimeRange } from "../audio/audioSync";

export interface TranscriptTextSelection {
  globalStartIndex: number;
  globalEndIndex: number;
  timeRange: TimeRange;
  text: string;
  source: "lexical" | "time";
}

type Reader = () => TranscriptTextSelection | undefined;

let reader: Reader | undefined;
let publishedBlocks: readonly EditorBlock[] = [];
const listeners = new Set<() => void>();

export function notifyTextSelectionChanged(): void {
  for (const listener of [...listeners]) listener();
}

export function publishTextSelectionReader(next: Reader, blocks: readonly EditorBlock[]): void {
  reader = next;
  publishedBlocks = blocks;
  notifyTextSelectionChanged();
}

/** Clears the reader only while it is still `which`, when given. */
export function clearTextSelectionReader(which?: Reader): void {
  if (which && reader !== which) return;
  reader = undefined;
  publishedBlocks = [];
  notifyTextSelectionChanged();
}

/** @public */
export function readTranscriptTextSelection(): TranscriptTextSelection | undefined {
  return reader?.();
}

/** @public */
export function textSelectionBlocks(): readonly EditorBlock[] {
  return publishedBlocks;
}

/** @public */
export function subscribeTextSelection(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
