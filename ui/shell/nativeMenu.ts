// What each item of the core's native menu does in the interface.
import { openTranscriptFromTavikPackage, selectFiles, selectTavikPackage } from "../client";
import type { OverlayTab } from "./overlayKeys";
import { setPendingOpenRequest } from "../common/openRequests";
import { isTranscriptRoute, LIST_PATH, RECIPES_PATH, SETTINGS_PATH } from "../common/routePaths";
import { WINDOW_EVENTS } from "../common/storage";
import { showImportFailure } from "../zevuzoreduz/importFlows";

export const CLOSE_TRANSCRIPT_ITEM = "file-close-transcript";

/** What a menu action may use of the page. */
export interface MenuContext {
  path: string;
  navigate(to: string): void;
  openOverlay(tab: OverlayTab): void;
  toggleFullscreen(): Promise<void>;
  openTranscript(transcriptId: string): Promise<void>;
}

function triggerUpload(): void {
  window.dispatchEvent(new Event(WINDOW_EVENTS.triggerUpload));
}

const MENU_ACTIONS: Record<string, (context: MenuContext) => Promise<void> | void> = {
  "file-upload": () => {
    setPendingOpenRequest({ type: "upload" });
    triggerUpload();
  },
  "file-open-audio": async () => {
    const paths = await selectFiles();
    if (!paths || paths.length === 0) return;
    setPendingOpenRequest({ type: "open-audio", paths });
    triggerUpload();
  },
  "file-open-tavik": async (context) => {
    const path = await selectTavikPackage();
    if (!path) return;
    // A package the core refuses says why on the page, as a dropped or handed-over one does.
    let id: string;
    try {
      id = await openTranscriptFromTavikPackage(path);
    } catch (error) {
      showImportFailure("Failed to open .tavik package:", error);
      return;
    }
    await context.openTranscript(id);
  },
  [CLOSE_TRANSCRIPT_ITEM]: (context) => {
    if (isTranscriptRoute(context.path)) context.navigate(LIST_PATH);
  },
  "view-transcripts": (context) => context.navigate(LIST_PATH),
  "view-recipes": (context) => context.navigate(RECIPES_PATH),
  "view-settings": (context) => context.navigate(SETTINGS_PATH),
  "view-shortcuts": (context) => context.openOverlay("shortcuts"),
  "view-fullscreen": (context) => context.toggleFullscreen(),
};

/** Runs the action of one menu id; unknown ids are ignored, failures are logged. */
export async function runMenuAction(id: unknown, context: MenuContext): Promise<void> {
  if (typeof id !== "string" || !Object.prototype.hasOwnProperty.call(MENU_ACTIONS, id)) return;
  try {
    await MENU_ACTIONS[id](context);
  } catch (error) {
    console.error(`[NativeMenuBridge] handler for "${id}" failed`, error);
  }
}
