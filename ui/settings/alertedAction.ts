// How the settings pages report an action: a page notice on success (when there is one to show), with
// the core's warning when it was done only in part, and on failure the page's failure text followed by
// the core's text, which also goes to the console. Only the core's texts are logged, never the
// record or the arguments the action sent: those may hold tokens.
import { showNotice } from "../common/pageNotice";

/** The core's warning in the reply of an action done in part ({warning}), or null. */
function warningOf(reply: unknown): string | null {
  const warning = (reply as { warning?: unknown } | null | undefined)?.warning;
  return typeof warning === "string" && warning !== "" ? warning : null;
}

export async function runAlerted(what: string, action: () => Promise<unknown>, alerts: { done?: string; failed: string }): Promise<void> {
  let reply: unknown;
  try {
    reply = await action();
  } catch (error) {
    const text = error instanceof Error ? error.message : String(error);
    console.error(`${what} failed:`, text);
    showNotice(`${alerts.failed}\n\n${text}`, "error");
    return;
  }
  const warning = warningOf(reply);
  if (warning) console.warn(`${what}:`, warning);
  const shown = [alerts.done, warning].filter((text) => text);
  if (shown.length) showNotice(shown.join("\n\n"), warning ? "error" : "info");
}
