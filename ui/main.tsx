import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles/index.css";

// The entry module stays small; the root module loads as its own chunk.
const container = document.getElementById("root");
if (!container) throw new Error("[tavik:fe] the entry document has no #root element");
const root = createRoot(container);
void import("./shell/App").then(({ App }) => {
  root.render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
});
