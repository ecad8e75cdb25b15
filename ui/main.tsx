import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { initPerfTracing } from "./diagnostics/perfTracing";
import { installUsageTraceSink } from "../pipeline/ts/usage/trace";
import "./styles/index.css";

// The entry module stays small: the golden-run boot, the log module and the root load as chunks.
// Perf tracing and the usage-trace sink come first, so the boot's own commands are measured.
initPerfTracing();
installUsageTraceSink();

async function start(): Promise<void> {
  try {
    const { bootstrapGoldenMode } = await import("./golden/bootstrap");
    if (await bootstrapGoldenMode()) return;
  } catch (error) {
    console.error("[golden] bootstrap failed:", error);
  }
  const [{ App }, { LogProvider }] = await Promise.all([import("./shell/App"), import("./diagnostics/LogContext")]);
  const container = document.getElementById("root");
  if (!container) throw new Error("[tavik:fe] the entry document has no #root element");
  createRoot(container).render(
    <StrictMode>
      <LogProvider>
        <App />
      </LogProvider>
    </StrictMode>,
  );
}

void start();
