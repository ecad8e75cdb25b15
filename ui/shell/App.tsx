import { BrowserRouter, useRoutes } from "react-router";
import { routes } from "./routes";

function RoutedPages() {
  return useRoutes(routes);
}

export function App() {
  return (
    <BrowserRouter>
      <RoutedPages />
    </BrowserRouter>
  );
}
