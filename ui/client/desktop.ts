// Files, dialogs, settings, menus and windows of the desktop integration.
import { askConfirm } from "../common/askDialog";
import { flag, opt } from "./argTypes";
import { invoke } from "./transport";
import type { UserSettings } from "./types";

export const selectFiles = () => invoke<string[] | null>("select_files");
export const selectDirectory = () => invoke<string | null>("select_directory");
export const selectTavikPackage = () => invoke<string | null>("select_tavik_package");
export const selectTranscriptTextFiles = () => invoke<string[] | null>("select_transcript_text_files");

/** The save dialogs' start folder, sent only when known: the core falls back to the last folder chosen. */
const startIn = (defaultDirectory?: string | null) => (defaultDirectory ? { defaultDirectory } : {});

export const saveOutputPathWithDialog = (defaultFileName: string, fileExtension: string) =>
  invoke<string | null>("save_output_path_with_dialog", { defaultFileName, fileExtension });

export interface SaveTextOptions {
  openAfterSave?: boolean;
  openPromptMessage?: string;
  /** The folder the dialog opens in (the recording's). */
  defaultDirectory?: string | null;
}

/** Saves through the core's dialog; with `openAfterSave` the user may open the file at once. */
export async function saveTextFileWithDialog(
  content: string,
  defaultFileName: string,
  fileExtension?: string,
  options: SaveTextOptions = {},
): Promise<string | null> {
  const path = await invoke<string | null>("save_text_file_with_dialog", {
    content,
    defaultFileName,
    fileExtension: opt(fileExtension),
    ...startIn(options.defaultDirectory),
  });
  if (!path) return null;
  if (options.openAfterSave) {
    const message = options.openPromptMessage ?? "File saved successfully.\n\nOpen it now?";
    if (await askConfirm({ message, path, confirmLabel: "Open", cancelLabel: "Not now" })) await openPathInDefaultApp(path);
  }
  return path;
}

export const saveDocxFileWithDialog = (content: string, defaultFileName: string, defaultDirectory?: string | null) =>
  invoke<string | null>("save_docx_file_with_dialog", { content, defaultFileName, ...startIn(defaultDirectory) });

export const readTextFile = (filePath: string) => invoke<string>("read_text_file", { filePath });
export const writeTextFile = (filePath: string, content: string) =>
  invoke<void>("write_text_file", { filePath, content });
export const readDocxText = (filePath: string) => invoke<string>("read_docx_text", { filePath });
export const readPdfText = (filePath: string) => invoke<string>("read_pdf_text", { filePath });
export const getFileSize = (filePath: string) => invoke<number>("get_file_size", { filePath });

/** The facts of a hearing's FLS log, with the core's snake_case keys (the run-metadata form). */
export interface FlsMetadata {
  case_number: string | null;
  magistrate: string | null;
  prosecutor: string | null;
  clerk: string | null;
  monitor: string | null;
  location: string | null;
  session_date: string | null;
  matter: string | null;
  charges: string[];
  recorded_at: string | null;
}

export const parseFlsMetadata = (flsPath: string) => invoke<FlsMetadata>("parse_fls_metadata", { flsPath });
export const deleteFile = (path: string) => invoke<void>("delete_file", { path });
/** A copy of the file in the application's uploads folder; answers the copy's path. */
export const copyFileToUploads = (sourcePath: string) => invoke<string>("copy_file_to_uploads", { sourcePath });
/** Asks the shell to close a window; only a golden run is granted it (the run's end ends the process). */
export const closeWindow = (label = "main") => invoke<void>("plugin:window|close", { label });
export const getHomeDirectory = () => invoke<string>("get_home_directory");
export const openPathInDefaultApp = (path: string) => invoke<void>("open_path_in_default_app", { path });

export interface DirEntry {
  name: string;
  path: string;
  isDir: boolean;
  sizeBytes: number | null;
  modifiedMs: number | null;
  extension: string | null;
}

interface DirEntryInfo {
  name: string;
  path: string;
  is_dir: boolean;
  size_bytes?: number | null;
  modified_ms?: number | null;
  extension?: string | null;
}

export async function listDirectoryEntries(dirPath: string): Promise<DirEntry[]> {
  const entries = await invoke<DirEntryInfo[]>("list_directory_entries", { dirPath });
  return entries.map((e) => ({
    name: e.name,
    path: e.path,
    isDir: e.is_dir,
    sizeBytes: e.size_bytes ?? null,
    modifiedMs: e.modified_ms ?? null,
    extension: e.extension ?? null,
  }));
}

export const getSetting = (key: string) => invoke<string | null>("get_setting", { key });
/** Why changes cannot be saved (the data folder cannot be written, so the store opens read-only), or null. */
export const getStoreWriteRefusal = () => invoke<string | null>("get_store_write_refusal");
export const saveSetting = (key: string, value: string) => invoke<void>("save_setting", { key, value });
export const getUserSettings = () => invoke<UserSettings>("get_user_settings");
/** Done in part: the core's text of what could not be done (a token without a keyring, say). */
export interface PartlyDone {
  warning: string;
}
/** Null, or the warning when a changed token could not be kept (no keyring) while the rest was saved. */
export const updateUserSettings = (settings: UserSettings) => invoke<PartlyDone | null>("update_user_settings", { settings });
/** Deletes the local database (transcripts, settings) and the credentials stored for it. */
/** Null, or the warning when the stored credentials could not be removed (the database is cleared all the same). */
export const clearLocalDatabase = () => invoke<PartlyDone | null>("clear_local_database");

export const menuSetItemEnabled = (id: string, enabled: boolean) =>
  invoke<void>("menu_set_item_enabled", { id, enabled: flag(enabled) });

export const openTranscriptInNewWindow = (transcriptId: string, title?: string | null) =>
  invoke<void>("open_transcript_in_new_window", { transcriptId, title: opt(title) });

export const takePendingTavikOpenPaths = () => invoke<string[]>("take_pending_tavik_open_paths");
export const takePendingTrmOpenPaths = () => invoke<string[]>("take_pending_trm_open_paths");

export const getGoldenLaunchConfig = () => invoke<{ requestPath: string } | null>("get_golden_launch_config");
