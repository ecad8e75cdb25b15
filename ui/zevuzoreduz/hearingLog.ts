// The hearing's FLS log beside its TRM recordings, found by name in the recordings' folder and
// read by the core, so that the run's metadata carries its facts as `flsMetadata`.
import { type FlsMetadata, listDirectoryEntries, parseFlsMetadata } from "../client";
import { fileName } from "./importSelection";
import { isTrmPath } from "./listModel";

const folderOf = (path: string) => path.slice(0, Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"))) || "/";
const stemOf = (name: string) => name.replace(/\.[^.]*$/, "").toLowerCase();
const isFlsName = (name: string) => name.toLowerCase().endsWith(".fls");

/** The log of the first TRM recording's folder: the FLS file named as one of the recordings, else the folder's only FLS file. */
async function findHearingLog(paths: readonly string[]): Promise<string | null> {
  const recordings = paths.filter(isTrmPath);
  if (recordings.length === 0) return null;
  const logs = (await listDirectoryEntries(folderOf(recordings[0]))).filter((entry) => !entry.isDir && isFlsName(entry.name));
  const stems = new Set(recordings.map((path) => stemOf(fileName(path))));
  return logs.find((entry) => stems.has(stemOf(entry.name)))?.path ?? (logs.length === 1 ? logs[0].path : null);
}

/** `{ flsMetadata }` when the recordings have a log; a log that cannot be found or read is left out, and said so. */
export async function hearingLogMetadata(paths: readonly string[]): Promise<{ flsMetadata?: FlsMetadata }> {
  try {
    const log = await findHearingLog(paths);
    return log ? { flsMetadata: await parseFlsMetadata(log) } : {};
  } catch (error) {
    console.warn("[tavik:import] the hearing's FLS log was not read:", error);
    return {};
  }
}
