// The entries of the shortcuts panel. The keys themselves are handled where they act (editor,
// transport, diagnostics, cloud address switch); this list only documents them. The cloud address
// switch exists in development builds only, and so does its line.
import { IS_DEV_BUILD } from "../config/devBuild";
import { localServerHost } from "../online/merrowAddresses";

export function shortcutEntries(m: string, devBuild = IS_DEV_BUILD): [key: string, meaning: string][] {
  const entries: [key: string, meaning: string][] = [
    ["Space", "Play / pause (when not typing in a text field)"],
    [`${m}+Space`, "Play / pause while editing text"],
    ["J / K / L", "Jump back 5s / pause or play / jump forward 5s"],
    ["← / →", "Seek ±2s (Shift = ±5s, Alt = ±0.5s)"],
    ["↑ / ↓", "Previous / next word"],
    ["Shift+, / .", "Previous / next word"],
    ["Home / End", "Jump to start / end"],
    [`${m}+Shift+J`, "Return to jump origin"],
    [`${m}+P`, "Toggle listen trail"],
    [`${m}+T`, "Toggle word timings debug"],
    ["Click word", "Seek audio and select word"],
    ["Type a letter after click", "Enter edit mode at word"],
    [`${m}+click word`, "Enter edit mode at word"],
    [`${m}+K`, "Command palette"],
    ["Shift+?", "Open this shortcuts panel"],
    [`${m}+,`, "Open playback settings"],
    [`${m}+D`, "Toggle debug console"],
  ];
  if (devBuild) entries.push([`${m}+Shift+U`, `Toggle Merrow API (production ↔ ${localServerHost()})`]);
  return entries;
}
