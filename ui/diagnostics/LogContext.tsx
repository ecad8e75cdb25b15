import type { ReactNode } from "react";

// The console-line collection behind the debug console is not built yet; the provider already
// sits where the entry module renders it, so the views can later read from it without moving it.
export function LogProvider({ children }: { children: ReactNode }) {
  return <>{children}</>;
}
