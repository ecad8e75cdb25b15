// Opening recordings for listening, the question whether to open a saved transcript instead, and
// the window event that makes the transcripts list reload.
import { probeAdjacentTavikData, processAudioFiles } from "../client";
import { openTranscriptFromAdjacentTavikDocument } from "../document/sidecar";
import { WINDOW_EVENTS } from "../common/storage";
import { buildAudioProcessingRequest } from "./importRequests";
import { fileName, filterAudioPaths } from "./importSelection";

/** Makes the list reload; `createdId` names a transcript just created, which the list then shows. */
export function emitZevuzoreduzRefresh(createdId?: string): void {
  if (typeof window === "undefined") return;
  window.dispatchEvent(new CustomEvent(WINDOW_EVENTS.transcriptsRefresh, { detail: { createdId } }));
}

export function onZevuzoreduzRefresh(handler: (createdId?: string) => void): () => void {
  if (typeof window === "undefined") return () => {};
  const listener = (event: Event) => handler((event as CustomEvent<{ createdId?: string } | null>).detail?.createdId);
  window.addEventListener(WINDOW_EVENTS.transcriptsRefresh, listener);
  return () => window.removeEventListener(WINDOW_EVENTS.transcriptsRefresh, listener);
}

// ---- the open-existing question ----

export type OpenExistingAnswer = "open-existing" | "listen-only";

interface PendingQuestion {
  audioPath: string;
  basename: string;
  answer: (choice: OpenExistingAnswer) => void;
}

let pendingQuestion: PendingQuestion | null = null;
const questionListeners = new Set<() => void>();
const notifyQuestion = () => questionListeners.forEach((l) => l());

const lastSegment = (path: string) => path.split(/[\\/]/).filter(Boolean).at(-1) || "audio";

/**
 * Asks the chooser; resolves with its answer. A newer question takes the chooser, and the caller
 * it replaces goes on as "listen-only" instead of waiting for an answer that never comes.
 */
export function requestOpenExistingChoice(audioPath: string): Promise<OpenExistingAnswer> {
  pendingQuestion?.answer("listen-only");
  return new Promise((resolve) => {
    pendingQuestion = { audioPath, basename: lastSegment(audioPath), answer: resolve };
    notifyQuestion();
  });
}

export function resolveOpenExistingChoice(answer: OpenExistingAnswer): void {
  const question = pendingQuestion;
  if (!question) return;
  pendingQuestion = null;
  notifyQuestion();
  question.answer(answer);
}

export function getPendingOpenExistingChoice(): { audioPath: string; basename: string } | null {
  return pendingQuestion && { audioPath: pendingQuestion.audioPath, basename: pendingQuestion.basename };
}

export function subscribeOpenExistingChoice(listener: () => void): () => void {
  questionListeners.add(listener);
  return () => questionListeners.delete(listener);
}

// ---- listening ----

export type ListenResult =
  | { kind: "opened-existing"; transcriptId: string }
  | { kind: "listen"; transcriptId: string; navigateState: { audioFirstSetup: true; tabLabel: string } };

/** The editor tab's name for a listen-first transcript: the intake's display name, else its first file's. */
export function listenFirstTabLabel(request: { displayFilename?: string | null; files: readonly string[] }): string {
  return request.displayFilename || fileName(request.files[0] ?? "");
}

/** @public */
export async function importForListening(paths: readonly string[]): Promise<{ transcriptId: string; navigateState: { audioFirstSetup: true; tabLabel: string } } | null> {
  if (filterAudioPaths(paths).length === 0) return null;
  const request = await buildAudioProcessingRequest(paths, { copySourceAudioToLibrary: true, skipTrmBackgroundSplit: true });
  const transcriptId = await processAudioFiles(request);
  return { transcriptId, navigateState: { audioFirstSetup: true, tabLabel: listenFirstTabLabel(request) } };
}

export async function openForListening(paths: readonly string[]): Promise<ListenResult | null> {
  const audio = filterAudioPaths(paths);
  if (audio.length === 0) return null;
  const withPackage = await probeAdjacentTavikData(audio);
  if (withPackage && (await requestOpenExistingChoice(withPackage)) === "open-existing") {
    return { kind: "opened-existing", transcriptId: await openTranscriptFromAdjacentTavikDocument(withPackage) };
  }
  const listened = await importForListening(paths);
  return listened && { kind: "listen", ...listened };
}
