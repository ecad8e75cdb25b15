import { createContext, type ReactNode, useCallback, useContext, useEffect, useMemo, useState } from "react";
import { listen } from "../client";
import { CORE_EVENTS } from "../common/storage";
import { appendLogEntry, coreLogLine, exportLastNLogs, LOG_LEVELS, type LogEntry, logMessage } from "./logEntries";

export interface LogsValue {
  logs: LogEntry[];
  add(entry: LogEntry): void;
  exportLastNLogs(n: number): string;
  clearLogs(): void;
}

const LogContext = createContext<LogsValue | null>(null);

/**
 * Mirrors every console line of the page (and, inside the shell, the core's log events) into the
 * newest 500 entries. The console's functions are wrapped while the provider is mounted.
 */
export function LogProvider({ children }: { children: ReactNode }) {
  const [logs, setLogs] = useState<LogEntry[]>([]);

  // A console call may come from inside another component's render: the list changes after it.
  const add = useCallback((entry: LogEntry) => {
    queueMicrotask(() => setLogs((current) => appendLogEntry(current, entry)));
  }, []);

  useEffect(() => {
    const replaced = LOG_LEVELS.map((level) => [level, console[level]] as const);
    for (const [level, original] of replaced) {
      console[level] = (...args: unknown[]) => {
        add({ level, message: logMessage(args), timestamp: new Date() });
        original.apply(console, args);
      };
    }
    return () => {
      for (const [level, original] of replaced) console[level] = original;
    };
  }, [add]);

  useEffect(() => {
    try {
      return listen(CORE_EVENTS.log, (payload) => {
        const line = coreLogLine(payload);
        if (line) console[line.level](line.message);
      });
    } catch {
      return undefined;
    }
  }, []);

  const value = useMemo<LogsValue>(
    () => ({
      logs,
      add,
      exportLastNLogs: (n) => exportLastNLogs(logs, n),
      clearLogs: () => setLogs([]),
    }),
    [logs, add],
  );
  return <LogContext.Provider value={value}>{children}</LogContext.Provider>;
}

export function useLogs(): LogsValue {
  const value = useContext(LogContext);
  if (!value) throw new Error("useLogs must be inside LogProvider");
  return value;
}
