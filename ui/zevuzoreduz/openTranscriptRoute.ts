import { isInsideShell, openTranscriptInNewWindow } from "../client";
import { editorPath, isEditorRoute } from "../common/routePaths";

export type Navigate = (to: string, options?: { state?: unknown; replace?: boolean }) => void;

export interface TranscriptRouteState {
  tabLabel?: string;
  audioFirstSetup?: boolean;
  /** A transcript text handed to the editor for binding, after its import could not align it. */
  pendingTextPath?: string;
  [key: string]: unknown;
}

/**
 * The one way every flow opens a transcript: from an editor inside the shell it gets its own
 * window (opened or focused by the core); anywhere else the page navigates to its editor.
 */
export async function openTranscriptRoute(
  navigate: Navigate,
  currentPath: string,
  transcriptId: string,
  state?: TranscriptRouteState,
): Promise<void> {
  if (isEditorRoute(currentPath) && isInsideShell()) {
    await openTranscriptInNewWindow(transcriptId, state?.tabLabel);
    return;
  }
  navigate(editorPath(transcriptId), state === undefined ? undefined : { state });
}
