import { useEffect } from "react";
import { BrowserRouter, useRoutes } from "react-router";
import { beforeWindowCloses, isInsideShell } from "../client";
import { AskDialogHost } from "../common/AskDialogHost";
import { IS_DEV_BUILD } from "../config/devBuild";
import { MerrowApiUrlToggle } from "../online/MerrowApiUrlToggle";
import { prefetchTranscriptList } from "../zevuzoreduz/listCache";
import { FileDropZone } from "./FileDropZone";
import { JobNotificationWatcher } from "./JobNotificationWatcher";
import { OpenExistingChooser } from "./OpenExistingChooser";
import { flushPendingWrites } from "./pendingWrites";
import { KeptBesideListener, TavikPackageOpenListener, TrmFilesOpenListener } from "./OpenListeners";
import { RoutedPages, routes } from "./routes";
import { UpdateBanner } from "./UpdateBanner";

function Routes() {
  return useRoutes(routes);
}

/** Warms the list cache once, so the list page opens with rows. */
function StartupRefresh() {
  useEffect(() => {
    if (isInsideShell()) prefetchTranscriptList();
  }, []);
  return null;
}

/** The window waits for every change still pending before it closes. */
function WritesBeforeClose() {
  useEffect(() => beforeWindowCloses(flushPendingWrites), []);
  return null;
}

/** The root: the notices, then the router with the listeners and the window-wide drop zone around the pages. */
export function App() {
  return (
    <>
      <StartupRefresh />
      <WritesBeforeClose />
      <UpdateBanner />
      <AskDialogHost />
      {IS_DEV_BUILD && <MerrowApiUrlToggle />}
      <BrowserRouter>
        <JobNotificationWatcher />
        <TavikPackageOpenListener />
        <KeptBesideListener />
        <TrmFilesOpenListener />
        <OpenExistingChooser />
        <FileDropZone>
          <div className="App min-h-full">
            <RoutedPages>
              <Routes />
            </RoutedPages>
          </div>
        </FileDropZone>
      </BrowserRouter>
    </>
  );
}
