import type { ReactNode } from "react";
import { useEffect } from "react";
import { useLocation } from "react-router";
import { DebugConsole } from "../diagnostics/DebugConsole";
import { ImportFlowsView } from "../zevuzoreduz/ImportFlowsView";
import { countTrmStudioUnlockKey } from "../zevuzoreduz/trmStudioUnlock";
import { SyncSummaryDialog } from "../online/SyncSummaryDialog";
import { NativeMenuBridge } from "./NativeMenuBridge";
import { Navbar } from "./Navbar";
import { PageNoticeLine } from "./PageNoticeLine";
import { OverlayProvider } from "./Overlay";
import { isEditorRoute } from "../common/routePaths";
import { ShortcutsOverlay } from "./ShortcutsOverlay";
import { preventBackspaceOutsideTextEntry } from "../common/textEntry";
import { showNotice } from "../common/pageNotice";
import { getStoreWriteRefusal, isInsideShell } from "../client";

/** The frame of every routed page. */
export function AppLayout({ children }: { children: ReactNode }) {
  const { pathname } = useLocation();

  useEffect(() => {
    // Capture phase: the web view must not go back on Backspace, whatever a page does later.
    const onKeyDown = (event: KeyboardEvent) => {
      preventBackspaceOutsideTextEntry(event);
      countTrmStudioUnlockKey(event);
    };
    document.addEventListener("keydown", onKeyDown, true);
    return () => document.removeEventListener("keydown", onKeyDown, true);
  }, []);

  // A data folder that cannot be written opens the store read-only: each page that opens says
  // that its changes cannot be saved.
  useEffect(() => {
    if (!isInsideShell()) return;
    let live = true;
    getStoreWriteRefusal().then(
      (why) => live && why && showNotice(why, "error"),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [pathname]);

  return (
    <OverlayProvider>
      <NativeMenuBridge />
      <div className="flex min-h-full flex-col bg-background text-foreground">
        <Navbar />
        <PageNoticeLine />
        <main className="flex-1" data-app-main>
          {isEditorRoute(pathname) ? children : <div className="mx-auto w-full max-w-[80rem] px-4 py-6">{children}</div>}
        </main>
        <ImportFlowsView />
        <ShortcutsOverlay />
        <SyncSummaryDialog />
        <DebugConsole />
      </div>
    </OverlayProvider>
  );
}
