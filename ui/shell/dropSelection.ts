// Which dropped files the interface takes; the import flows decide where the selection goes.
import { fileExtension } from "../zevuzoreduz/listModel";

export const DROPPABLE_EXTENSIONS = ["trm", "mp3", "m4a", "wav", "srt", "vtt", "tavik", "txt", "docx", "pdf"];

/** Files of other kinds are left out silently. */
export function takeDroppablePaths(paths: readonly string[]): string[] {
  return paths.filter((p) => DROPPABLE_EXTENSIONS.includes(fileExtension(p)));
}
