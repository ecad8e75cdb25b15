import { useEffect } from "react";
import { BrowserRouter, useRoutes } from "react-router";
import { isInsideShell } from "../client";
import { prefetchTranscriptList } from "../zevuzoreduz/listCache";
import { FileDropZone } from "./FileDropZone";
import { TavikPackageOpenListener, TrmFilesOpenListener } from "./OpenListeners";
import { RoutedPages, routes } from "./routes";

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

/** The root: the router with the open listeners and the window-wide drop zone around the pages. */
export function App() {
  return (
    <>
      <StartupRefresh />
      <BrowserRouter>
        <TavikPackageOpenListener />
        <TrmFilesOpenListener />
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
