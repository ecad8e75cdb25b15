import { BrowserRouter, useRoutes } from "react-router";
import { FileDropZone } from "./FileDropZone";
import { TavikPackageOpenListener, TrmFilesOpenListener } from "./OpenListeners";
import { RoutedPages, routes } from "./routes";

function Routes() {
  return useRoutes(routes);
}

/** The root: the router with the open listeners and the window-wide drop zone around the pages. */
export function App() {
  return (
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
  );
}
