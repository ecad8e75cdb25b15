import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { isInsideShell, merrowGetSyncDiagnostics } from "../client";
import { useEscapeKey } from "../common/useEscapeKey";
import { isDebugConsoleLauncherHidden, isDebugConsoleOpen, setDebugConsoleOpen, subscribeDebugConsole, toggleDebugConsole } from "./debugConsoleStore";
import { useLogs } from "./LogContext";
import { getLogSourceTag, LOG_LIMIT, type LogLevel, logTime } from "./logEntries";

const LEVEL_COLOURS: Record<LogLevel, string> = {
  log: "text-green-400",
  info: "text-sky-400",
  warn: "text-amber-400",
  error: "text-red-400",
  debug: "text-slate-400",
};

const COPIED_FOR_MS = 2000;

/** Cmd/Ctrl+D, also while typing in a field: the capture phase hears it before any field does. */
function useToggleKey(): void {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!(event.metaKey || event.ctrlKey) || event.key.toLowerCase() !== "d") return;
      event.preventDefault();
      toggleDebugConsole();
    };
    document.addEventListener("keydown", onKeyDown, true);
    return () => document.removeEventListener("keydown", onKeyDown, true);
  }, []);
}

async function logMerrowDiagnostics(): Promise<void> {
  if (!isInsideShell()) {
    console.warn("[tavik:fe] Merrow sync diagnostics: only available in the desktop app");
    return;
  }
  try {
    const diagnostics = await merrowGetSyncDiagnostics();
    console.log("[tavik:fe] merrow_get_sync_diagnostics\n" + JSON.stringify(diagnostics, null, 2));
  } catch (error) {
    console.error("[tavik:fe] merrow_get_sync_diagnostics failed", error);
  }
}

const BUTTON = "rounded border border-border px-2 py-0.5 text-xs hover:bg-muted disabled:opacity-50";

/** The console's launcher, a button of the navigation bar: a floating one would sit over the page's fields. */
export function DebugConsoleLauncher({ className }: { className: string }) {
  const launcherHidden = useSyncExternalStore(subscribeDebugConsole, isDebugConsoleLauncherHidden);
  if (launcherHidden) return null;
  return (
    <button type="button" title="Debug Console" aria-label="Debug Console" data-debug-console-launcher className={`${className} font-mono`} onClick={toggleDebugConsole}>
      {">_"}
    </button>
  );
}

/** The floating panel over the collected console lines; mounted once in the shell layout. */
export function DebugConsole() {
  const open = useSyncExternalStore(subscribeDebugConsole, isDebugConsoleOpen);
  const { logs, exportLastNLogs, clearLogs } = useLogs();
  const [running, setRunning] = useState(false);
  const [copied, setCopied] = useState(false);
  const copiedTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useToggleKey();
  useEscapeKey(() => setDebugConsoleOpen(false), open);
  useEffect(() => () => clearTimeout(copiedTimer.current), []);

  if (!open) return null;

  const runDiagnostics = async () => {
    setRunning(true);
    await logMerrowDiagnostics();
    setRunning(false);
  };
  const copyGist = async () => {
    try {
      await navigator.clipboard.writeText(exportLastNLogs(LOG_LIMIT));
      setCopied(true);
      clearTimeout(copiedTimer.current);
      copiedTimer.current = setTimeout(() => setCopied(false), COPIED_FOR_MS);
    } catch {
      // no clipboard: nothing to say
    }
  };

  return (
    <div
      role="dialog"
      aria-label="Debug Console"
      data-debug-console
      className="fixed right-3 bottom-3 z-[950] flex h-[min(28rem,70vh)] w-[min(44rem,94vw)] flex-col rounded-lg border border-border bg-card text-card-foreground shadow-xl"
    >
      <div className="flex items-center gap-2 border-b border-border px-3 py-2">
        <h2 className="mr-auto text-sm font-semibold">Debug Console</h2>
        <button
          type="button"
          className={BUTTON}
          disabled={running}
          title="Log the cloud sync and cost diagnostics read from the local database"
          onClick={() => void runDiagnostics()}
        >
          {running ? "…" : "Merrow diagnostics"}
        </button>
        <button type="button" className={BUTTON} title="Copy last 500 log lines for a Gist" onClick={() => void copyGist()}>
          {copied ? "Copied" : "Copy debug gist"}
        </button>
        <button type="button" className={BUTTON} title="Clear in-memory logs" onClick={clearLogs}>
          Clear
        </button>
        <button type="button" className={BUTTON} aria-label="Close debug console" onClick={() => setDebugConsoleOpen(false)}>
          ✕
        </button>
      </div>
      <ol className="flex-1 overflow-auto px-3 py-2 font-mono text-xs" data-debug-console-lines>
        {logs
          .map((entry, index) => ({ entry, index }))
          .reverse()
          .map(({ entry, index }) => (
            <li key={index} className={`break-words whitespace-pre-wrap ${LEVEL_COLOURS[entry.level]}`}>
              [{logTime(entry.timestamp)}] [{getLogSourceTag(entry.message)}] [{entry.level}] {entry.message}
            </li>
          ))}
      </ol>
    </div>
  );
}
