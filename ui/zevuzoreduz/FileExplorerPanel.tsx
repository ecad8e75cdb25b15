// The Explorer tab: local folders listed by the core, audio files selectable for import.
import { useEffect, useMemo, useState } from "react";
import { useNavigate } from "react-router";
import { type DirEntry, getHomeDirectory, getSetting, isInsideShell, listDirectoryEntries, saveSetting, selectDirectory } from "../client";
import { requestUpload } from "../common/openRequests";
import { editorPath } from "../common/routePaths";
import { AudioFormatBadge } from "./AudioFormatBadge";
import { formatFileSize, formatModified, isImportableAudioEntry, LAST_DIRECTORY_SETTING, normaliseExplorerPath, pathBreadcrumbs, transcriptIndex } from "./explorerModel";
import { filterAudioPaths } from "./importSelection";
import type { TranscriptListRow } from "./listModel";

function EntryIcon({ entry }: { entry: DirEntry }) {
  const d = entry.isDir
    ? "M3 6h6l2 2h10v11H3z"
    : isImportableAudioEntry(entry)
      ? "M6 2h8l4 4v16H6zM10 17a2 2 0 1 1-2-2 2 2 0 0 1 2 2zm0 0V10l5-1"
      : "M6 2h8l4 4v16H6z";
  return (
    <svg aria-hidden="true" viewBox="0 0 24 24" className="h-4 w-4 shrink-0 fill-none stroke-current" strokeWidth="1.8">
      <path d={d} />
    </svg>
  );
}

export function FileExplorerPanel({ zevuzoreduz }: { zevuzoreduz: TranscriptListRow[] }) {
  const navigate = useNavigate();
  const [currentDir, setCurrentDir] = useState<string | null>(null);
  const [entries, setEntries] = useState<DirEntry[]>([]);
  const [loading, setLoading] = useState(false);
  const [errorText, setErrorText] = useState<string | null>(null);
  const [selected, setSelected] = useState<string[]>([]);
  const index = useMemo(() => transcriptIndex(zevuzoreduz), [zevuzoreduz]);

  const openFolder = async (path: string) => {
    setLoading(true);
    setErrorText(null);
    setSelected([]);
    try {
      const listed = await listDirectoryEntries(path);
      setCurrentDir(path);
      setEntries(listed);
      await saveSetting(LAST_DIRECTORY_SETTING, path);
    } catch (error) {
      console.error("Failed to list directory:", error);
      setErrorText(error instanceof Error ? error.message : "Failed to read folder");
      setEntries([]);
    } finally {
      setLoading(false);
    }
  };

  useEffect(() => {
    if (!isInsideShell()) return;
    let live = true;
    (async () => {
      const last = await getSetting(LAST_DIRECTORY_SETTING).catch(() => null);
      if (!live) return;
      if (last) return openFolder(last);
      const home = await getHomeDirectory().catch(() => null);
      if (live && home) await openFolder(home);
    })();
    return () => {
      live = false;
    };
  }, []);

  const pickFolder = async () => {
    try {
      const path = await selectDirectory();
      if (path) await openFolder(path);
    } catch (error) {
      console.error("Folder picker failed:", error);
      setErrorText("Could not open folder picker");
    }
  };

  const toggle = (path: string) => setSelected((s) => (s.includes(path) ? s.filter((p) => p !== path) : [...s, path]));
  const audio = filterAudioPaths(selected);
  const button = "rounded-md border border-border px-3 py-1.5 text-sm hover:bg-muted";

  return (
    <section data-file-explorer>
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div>
          <h2 className="font-semibold">File explorer</h2>
          <p className="text-sm text-muted-foreground">Browse local folders and import audio into the transcription pipeline.</p>
        </div>
        <div className="flex gap-2">
          {audio.length > 0 && (
            <button type="button" className={`${button} bg-primary text-primary-foreground`} onClick={() => requestUpload(audio)}>
              {audio.length === 1 ? "Import 1 file" : `Import ${audio.length} files`}
            </button>
          )}
          <button type="button" className={button} onClick={() => void pickFolder()}>
            Open folder
          </button>
        </div>
      </div>
      {currentDir === null ? (
        <p className="mt-3 text-sm text-muted-foreground">Open a folder to start browsing.</p>
      ) : (
        <nav className="mt-3 flex flex-wrap items-center gap-1 text-sm" data-breadcrumbs>
          {pathBreadcrumbs(currentDir).map((crumb, i) => (
            <span key={crumb.path} className="flex items-center gap-1">
              {i > 0 && <span aria-hidden="true">›</span>}
              <button type="button" className="hover:underline" title={crumb.path} onClick={() => void openFolder(crumb.path)}>
                {crumb.label}
              </button>
            </span>
          ))}
        </nav>
      )}
      {errorText && (
        <p className="mt-2 text-sm text-red-400" data-explorer-error>
          {errorText}
        </p>
      )}
      {loading ? (
        <p className="mt-4 flex items-center gap-2 text-sm">
          <span aria-hidden="true" className="inline-block h-4 w-4 animate-spin rounded-full border-2 border-sky-400 border-t-transparent" />
          Loading folder…
        </p>
      ) : currentDir !== null && entries.length === 0 ? (
        <p className="mt-4 text-sm text-muted-foreground">This folder is empty.</p>
      ) : entries.length > 0 ? (
        <table className="mt-3 w-full text-sm">
          <thead className="text-left text-xs uppercase text-muted-foreground">
            <tr>
              {["Name", "Format", "Size", "Modified", "Status"].map((h) => (
                <th key={h} className="px-2 py-1 font-semibold">
                  {h}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {entries.map((entry) => {
              const importable = isImportableAudioEntry(entry);
              const imported = index.get(normaliseExplorerPath(entry.path));
              const isSelected = selected.includes(entry.path);
              return (
                <tr
                  key={entry.path}
                  className={`border-t border-border ${isSelected ? "bg-sky-500/15" : ""} ${entry.isDir || importable ? "cursor-pointer hover:bg-muted/50" : ""}`}
                  onDoubleClick={() => entry.isDir && void openFolder(entry.path)}
                  onClick={() => importable && toggle(entry.path)}
                  data-entry={entry.name}
                >
                  <td className="max-w-0 px-2 py-1">
                    <span className="flex items-center gap-2">
                      <EntryIcon entry={entry} />
                      <span className="truncate" title={entry.name}>
                        {entry.name}
                      </span>
                    </span>
                  </td>
                  <td className="px-2 py-1">{entry.isDir ? "Folder" : <AudioFormatBadge filepath={entry.path} size="sm" />}</td>
                  <td className="px-2 py-1 tabular-nums">{entry.isDir ? "—" : formatFileSize(entry.sizeBytes)}</td>
                  <td className="px-2 py-1 text-xs">{formatModified(entry.modifiedMs)}</td>
                  <td className="px-2 py-1 text-xs">
                    {imported ? (
                      <button
                        type="button"
                        className="text-green-400 hover:underline"
                        onClick={(event) => {
                          event.stopPropagation();
                          navigate(editorPath(imported.id));
                        }}
                      >
                        Imported
                      </button>
                    ) : importable ? (
                      isSelected ? "Selected" : "Click to select"
                    ) : (
                      "—"
                    )}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      ) : null}
    </section>
  );
}
