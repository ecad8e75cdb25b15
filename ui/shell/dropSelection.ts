// Which dropped files the interface takes, and which road the selection goes.

export const DROPPABLE_EXTENSIONS = ["trm", "mp3", "m4a", "wav", "srt", "vtt", "tavik", "txt", "docx", "pdf"];

export function lastExtension(path: string): string {
  const name = path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
}

/** Files of other kinds are left out silently. */
export function takeDroppablePaths(paths: readonly string[]): string[] {
  return paths.filter((p) => DROPPABLE_EXTENSIONS.includes(lastExtension(p)));
}

export function allTavikPackages(paths: readonly string[]): boolean {
  return paths.length > 0 && paths.every((p) => lastExtension(p) === "tavik");
}
