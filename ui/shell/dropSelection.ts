// Which dropped files the interface takes; the import flows decide where the selection goes.
import { fileExtension } from "../zevuzoreduz/listModel";

const DROPPABLE_EXTENSIONS = ["trm", "mp3", "m4a", "wav", "srt", "vtt", "tavik", "txt", "docx", "pdf"];

/** Files of other kinds are left out silently. */
export function takeDroppablePaths(paths: readonly string[]): string[] {
  return paths.filter((p) => DROPPABLE_EXTENSIONS.includes(fileExtension(p)));
}

/**
 * Whether a drag brings files. Inside the shell WebKit shows a drag from another program as a URI
 * list only, without "Files", so both count.
 */
export function dragCarriesFiles(types: readonly string[]): boolean {
  return types.includes("Files") || types.includes("text/uri-list");
}
