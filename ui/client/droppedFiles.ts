// Full local paths of files dropped on the window.
//
// Contract with the shell: when files are dropped onto the web view, the shell records the local
// paths of the drop (from the drag's URI list, in drop order) before the page sees its drop
// event. The plug-in command "plugin:drop|take_paths" answers that list and empties it, or []
// when nothing was dropped since the last call. Pages reach it only through `droppedFilePaths`.
import { invoke, isInsideShell } from "./transport";

const TAKE_DROPPED_PATHS_COMMAND = "plugin:drop|take_paths";

/** What the page's drop event gives of one file. */
export interface DroppedFile {
  name: string;
  /** A path some platforms attach to a dropped file. */
  path?: unknown;
}

function baseName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

async function takeShellPaths(): Promise<string[]> {
  if (!isInsideShell()) return [];
  try {
    const paths = await invoke<unknown>(TAKE_DROPPED_PATHS_COMMAND);
    return Array.isArray(paths) ? paths.filter((p): p is string => typeof p === "string") : [];
  } catch {
    return [];
  }
}

/**
 * One path per dropped file: the path the platform attached, else the shell's path with the same
 * file name (each used once, so two files of one name keep their own paths), else the bare name.
 * The shell's list is always taken, so a stale drop cannot leak into the next one; a drop from
 * another program may reach the page with no File objects at all, and then the shell's paths are
 * the drop.
 */
export async function droppedFilePaths(files: readonly DroppedFile[]): Promise<string[]> {
  return matchDroppedPaths(files, await takeShellPaths());
}

export function matchDroppedPaths(files: readonly DroppedFile[], shellPaths: readonly string[]): string[] {
  if (files.length === 0) return [...shellPaths];
  const unused = [...shellPaths];
  return files.map((file) => {
    if (typeof file.path === "string" && file.path !== "") return file.path;
    const at = unused.findIndex((p) => baseName(p) === file.name);
    if (at < 0) return file.name;
    return unused.splice(at, 1)[0];
  });
}
