// The import flows: every request to open or import files (menu, navigation bar, explorer, drops,
// files handed over on the command line) arrives here and goes the way its selection decides.
// The upload dialog's state lives here too, so the drop zone and the page's dialog are one.
import {
  getTranscript,
  getUserSettings,
  openTranscriptFromTavikPackage,
  processAudioFiles,
  selectFiles,
  updateTranscriptError,
  updateZevuzoreduZtatus,
} from "../client";
import { failureText } from "../common/failureText";
import { importWithSubtitles } from "../document/sidecar";
import type { TranscriptRouteState } from "./openTranscriptRoute";
import { createAudioLocationFromPath } from "../../pipeline/ts";
import { buildAudioProcessingRequest, buildRecipeExecutionRequest, waitForNextPaint } from "./importRequests";
import { runRecipe } from "./recipeStart";
import {
  allTavikPackages,
  fileName,
  filterAudioPaths,
  isAudioWithTranscriptText,
  needsImportDialog,
  pairAudioWithSubtitle,
  pairAudioWithTranscriptText,
} from "./importSelection";
import { emitZevuzoreduzRefresh, type ListenResult, openForListening } from "./listening";
import { isTrmPath } from "./listModel";
import { runTranscriptTextImport } from "./textImport";

export type ImportChoice = "audio-only" | "import-with-transcript-text" | "import-with-subtitles" | (string & {});

export interface ImportChoiceOptions {
  orderedAudioPaths?: string[];
  sourceSegmentManifestJson?: string;
  textPath?: string;
  audioPath?: string;
  subtitlePath?: string;
}

/** A failed open or import as the window shows it: what failed, and the core's text. */
export interface ImportFailure {
  title: string;
  message: string;
}

interface ImportFlowState {
  dialogOpen: boolean;
  /** The paths the dialog was opened with; null when the files are chosen after the choice. */
  selection: string[] | null;
  overlayOpen: boolean;
  failure: ImportFailure | null;
}

export type OpenTranscript = (transcriptId: string, state?: TranscriptRouteState) => Promise<void>;

let state: ImportFlowState = { dialogOpen: false, selection: null, overlayOpen: false, failure: null };
const listeners = new Set<() => void>();
let openTranscript: OpenTranscript | null = null;
let packageOpenRunning = false;

function set(patch: Partial<ImportFlowState>) {
  state = { ...state, ...patch };
  listeners.forEach((l) => l());
}

export const getImportFlowState = () => state;

export function subscribeImportFlows(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The router's way of opening a transcript; set by the component that lives as long as it. */
export function setImportFlowNavigator(open: OpenTranscript | null): void {
  openTranscript = open;
}

async function show(transcriptId: string, routeState?: TranscriptRouteState) {
  if (!openTranscript) throw new Error("No window to open the transcript in");
  await openTranscript(transcriptId, routeState);
}

/** Logs a failed open or import under `logText` and shows it with the core's text until dismissed. */
export function showImportFailure(logText: string, error: unknown): void {
  console.error(logText, error);
  set({ failure: { title: logText.replace(/:$/, ""), message: failureText(error, String(error)) } });
}

export function dismissImportFailure(): void {
  set({ failure: null });
}

export function closeImportDialog(): void {
  set({ dialogOpen: false, selection: null });
}

function openDialog(selection: string[] | null) {
  set({ dialogOpen: true, selection });
}

/** The text import with the alignment overlay over the window while it runs. */
async function importTranscriptText(audioPaths: string[], textPath: string): Promise<void> {
  // the flow logs its own failures; a failed fallback ends it without a further message
  await runTranscriptTextImport(audioPaths, textPath, {
    openTranscript: show,
    onImportStart: () => set({ overlayOpen: true }),
    onImportEnd: () => set({ overlayOpen: false }),
  }).catch(() => {});
}

async function showListenResult(result: ListenResult | null, tabLabel?: string) {
  if (!result) return;
  emitZevuzoreduzRefresh();
  if (result.kind === "opened-existing") await show(result.transcriptId);
  else await show(result.transcriptId, tabLabel ? { ...result.navigateState, tabLabel } : result.navigateState);
}

/** Opens the recordings at once for listening (or their saved transcript); a failure is shown. */
export async function listenNow(paths: string[], failureText = "Instant listen open failed:"): Promise<void> {
  try {
    await waitForNextPaint();
    await showListenResult(await openForListening(paths));
  } catch (error) {
    showImportFailure(failureText, error);
  }
}

async function openPackages(paths: string[], failureText = "Open from .tavik package failed"): Promise<void> {
  if (packageOpenRunning) return;
  packageOpenRunning = true;
  try {
    await waitForNextPaint();
    let last: string | undefined;
    for (const path of paths) last = await openTranscriptFromTavikPackage(path);
    emitZevuzoreduzRefresh();
    if (last) await show(last);
  } catch (error) {
    showImportFailure(failureText, error);
  } finally {
    packageOpenRunning = false;
  }
}

/** Where a selection goes, decided from its paths alone; `from` names its source in failure logs. */
export async function openOrImportPaths(paths: string[], from: "request" | "drop" = "request"): Promise<void> {
  if (paths.length === 0) return openDialog(null);
  if (allTavikPackages(paths)) return openPackages(paths, from === "drop" ? "Failed to open dropped .tavik package:" : undefined);
  if (isAudioWithTranscriptText(paths)) {
    const pair = pairAudioWithTranscriptText(paths)!;
    return importTranscriptText(pair.audioPaths, pair.textPath);
  }
  if (needsImportDialog(paths)) return openDialog([...paths]);
  return listenNow(paths, from === "drop" ? "Failed to open dropped audio:" : undefined);
}

async function bindSubtitles(audioPath: string, subtitlePath: string) {
  try {
    await waitForNextPaint();
    await importWithSubtitles(audioPath, subtitlePath);
    emitZevuzoreduzRefresh();
  } catch (error) {
    showImportFailure("Import with subtitles failed", error);
  }
}

/**
 * Starts the recipe without waiting; the runner records the run's outcome on the row, and a start
 * that fails before the run (a saved recipe gone, rows that do not build) is recorded here.
 */
function startRecipe(recipe: string, paths: string[], transcriptId: string) {
  const locations = paths.map(createAudioLocationFromPath);
  buildRecipeExecutionRequest(recipe, locations, transcriptId)
    .then(runRecipe)
    .catch((error) => {
      console.error("Recipe execution failed:", error);
      const message = error instanceof Error ? error.message : String(error);
      updateTranscriptError(transcriptId, message)
        .then(() => emitZevuzoreduzRefresh())
        .catch((writeError) => console.error("Recording the failed start failed:", writeError));
    });
}

/** The library copies of a hearing of several recordings, as the import listed them in the notes. */
function libraryCopiesInNotes(notesJson: unknown, count: number): string[] | undefined {
  if (typeof notesJson !== "string" || notesJson === "") return undefined;
  try {
    const copies = (JSON.parse(notesJson) as { sourceAudioCopies?: unknown })?.sourceAudioCopies;
    return Array.isArray(copies) && copies.length === count && copies.every((c) => typeof c === "string" && c !== "") ? copies : undefined;
  } catch {
    return undefined;
  }
}

/**
 * The recordings the run reads: the library copies the import made in place of the user's files,
 * so the transcript keeps its audio when the originals go (a removed stick, a cleared downloads
 * folder). The originals when the row names no copy or cannot be read.
 */
export async function recordingsToRun(transcriptId: string, files: string[]): Promise<string[]> {
  try {
    const row = await getTranscript(transcriptId, { force: true });
    const copies = files.length > 1 ? libraryCopiesInNotes(row?.notesJson, files.length) : undefined;
    if (copies) return copies;
    const copy = row?.sourceFilePath;
    return typeof copy === "string" && copy !== "" ? [copy, ...files.slice(1)] : files;
  } catch (error) {
    console.warn("Reading the library copy failed; the run reads the original files:", error);
    return files;
  }
}

async function transcribe(choice: string, files: string[], options: ImportChoiceOptions) {
  const request = await buildAudioProcessingRequest(files, { ...options, copySourceAudioToLibrary: true, skipTrmBackgroundSplit: true });
  const { logMultiTrmDiag } = await import("../common/multiTrmDurationDiag");
  logMultiTrmDiag("upload-process-request", {
    mode: choice,
    fileCount: request.files.length,
    trmFileCount: request.files.filter(isTrmPath).length,
    basenames: request.files.map(fileName),
    displayFilename: request.displayFilename ?? null,
    scheduledStartAt: request.scheduledStartAt ?? null,
    hasSegmentManifest: !!request.sourceSegmentManifestJson,
  });
  await waitForNextPaint();
  const transcriptId = await processAudioFiles(request);
  await updateZevuzoreduZtatus(transcriptId, "PROCESSING");
  const recordings = await recordingsToRun(transcriptId, request.files);
  await waitForNextPaint();
  const settings = await getUserSettings();
  startRecipe(settings?.defaultRecipeId ?? choice, recordings, transcriptId);
  setTimeout(() => emitZevuzoreduzRefresh(transcriptId), 0);
}

/** The dialog's choice; the dialog closes first and the flow keeps the selection it was given. */
export async function handleImportChoice(choice: ImportChoice, options: ImportChoiceOptions = {}): Promise<void> {
  const remembered = state.selection;
  closeImportDialog();
  if (choice === "import-with-subtitles" && options.audioPath && options.subtitlePath) {
    return bindSubtitles(options.audioPath, options.subtitlePath);
  }
  if (choice === "import-with-transcript-text") {
    const audioPaths = options.orderedAudioPaths?.length ? options.orderedAudioPaths : options.audioPath ? [options.audioPath] : [];
    const pair = options.textPath && audioPaths.length ? { audioPaths, textPath: options.textPath } : pairAudioWithTranscriptText(remembered ?? []);
    if (!pair) {
      console.warn("Please select audio file(s) and one transcript text file (.txt, .docx, or .pdf).");
      return;
    }
    return importTranscriptText(pair.audioPaths, pair.textPath);
  }
  const files = remembered ?? (await selectFiles()) ?? [];
  if (files.length === 0) return;
  if (choice === "import-with-subtitles") {
    const pair = pairAudioWithSubtitle(files);
    if (!pair) {
      console.warn("Please select an audio file and a matching SRT/VTT file (same name).");
      return;
    }
    return bindSubtitles(pair.audioPath, pair.subtitlePath);
  }
  const audio = filterAudioPaths(files);
  if (audio.length === 0) {
    console.warn("Please select at least one audio file (.trm, .mp3, .m4a, or .wav).");
    return;
  }
  if (choice === "audio-only") return listenNow(files);
  await transcribe(choice, audio, options);
}
