// Line icons for the tools sections and switches, drawn on a 24-unit grid in the current colour.
import type { ReactNode } from "react";

function Icon({ children }: { children: ReactNode }) {
  return (
    <svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      {children}
    </svg>
  );
}

const PATHS: Record<string, string> = {
  matter: "M12 3v18M5 21h14M5 7h14M5 7l-3 7a3 3 0 0 0 6 0zM19 7l-3 7a3 3 0 0 0 6 0z",
  logNotes: "M5 3h11v18H5zM8 7h5M8 11h5M20 5l-4 10-1 3 3-2 4-10z",
  knownEntities: "M9 11a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM2 21v-1a6 6 0 0 1 12 0v1M17 11a3 3 0 1 0 0-6M22 21v-1a5 5 0 0 0-4-5",
  status: "M22 12h-4l-3 9L9 3l-3 9H2",
  options: "M3 4h18v12H3zM8 20h8M12 16v4",
  history: "M3 12a9 9 0 1 0 3-6.7L3 8M3 3v5h5M12 7v5l3 2",
  textTools: "M7 21h10M5 15l9-11 6 6-9 11H7z",
  file: "M14 3H6v18h12V7zM14 3v4h4M9 17v-3M12 17v-6M15 17v-2",
  trmStudio: "M9 3h6M10 3v6L4 19a1 1 0 0 0 1 2h14a1 1 0 0 0 1-2L14 9V3",
  telemetry: "M3 3v18h18M7 15l4-4 3 3 5-6",
  waveform: "M2 12h2M6 8v8M10 4v16M14 7v10M18 10v4M22 12h-2",
  debug: "M9 7V5a3 3 0 0 1 6 0v2M6 9h12v6a6 6 0 0 1-12 0zM2 13h4M18 13h4M4 7l2 2M20 7l-2 2M4 21l3-3M20 21l-3-3",
  audioSpacing: "M3 6h18M3 12h7M14 12h7M3 18h18",
  channelLeds: "M6 12a2 2 0 1 0 0-.1M12 12a2 2 0 1 0 0-.1M18 12a2 2 0 1 0 0-.1",
  markListened: "M4 12l5 5L20 6",
  chevronDown: "M6 9l6 6 6-6",
  chevronRight: "M9 6l6 6-6 6",
  foldRight: "M13 6l6 6-6 6M5 6l6 6-6 6",
  foldLeft: "M11 6l-6 6 6 6M19 6l-6 6 6 6",
};

export function ToolsIcon({ name }: { name: string }) {
  return (
    <Icon>
      <path d={PATHS[name] ?? PATHS.options} />
    </Icon>
  );
}
