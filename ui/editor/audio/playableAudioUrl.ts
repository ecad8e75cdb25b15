// Which file the editor's audio element plays, and as which URL: the package's extracted audio
// when the transcript is package-backed, else the library paths; a TRM recording plays its first
// browser-decodable channel file.
import { ensureTavikPackagePlayback, filePathToBlobUrl, filePathToUrl, type Transcript } from "../../client";
import { basename, logMultiTrmDiag } from "../../common/multiTrmDurationDiag";

export interface PlayableUrlOptions {
  channelIndex?: number;
  preferredPath?: string;
  deferTavikPackage?: boolean;
}

/** The URL strategies, replaceable in tests. */
export interface UrlStrategies {
  filePathToUrl(path: string): Promise<string>;
  filePathToBlobUrl(path: string): Promise<string>;
}

const DEFAULT_STRATEGIES: UrlStrategies = { filePathToUrl: (p) => filePathToUrl(p), filePathToBlobUrl: (p) => filePathToBlobUrl(p) };
const DECODABLE = /\.(mp3|m4a|wav|aac|ogg|flac|webm)(\?.*)?$/i;
const isTrmPath = (path: string) => /\.trm$/i.test(path);
const blank = (v: unknown) => typeof v !== "string" || v.trim() === "";

interface ChannelFilesFields {
  allMixPath?: string;
  channelPaths: string[];
  playbackSource?: string;
  tavikPackagePath?: string;
}

/** The channel-files JSON of a row; text that does not parse counts as absent. */
function parseChannelFiles(text: unknown): ChannelFilesFields {
  if (typeof text !== "string" || !text) return { channelPaths: [] };
  try {
    const v = JSON.parse(text) as Record<string, unknown>;
    return {
      allMixPath: typeof v.allMixPath === "string" ? v.allMixPath : undefined,
      channelPaths: Array.isArray(v.channelPaths) ? v.channelPaths.filter((p): p is string => typeof p === "string") : [],
      playbackSource: typeof v.playbackSource === "string" ? v.playbackSource : undefined,
      tavikPackagePath: typeof v.tavikPackagePath === "string" ? v.tavikPackagePath : undefined,
    };
  } catch {
    return { channelPaths: [] };
  }
}

/** A mix chunk left in a temporary folder by an earlier session: gone or going. */
export function isStaleTempMixChunkPath(path: string): boolean {
  const p = path.replace(/\\/g, "/");
  if (!p.includes("tavik_chunks_")) return false;
  return p.includes("/var/folders/") || p.startsWith("/tmp/") || p.includes("/tmp/") || /(^|\/)(windows|local)\/temp(\/|$)/i.test(p);
}

/** Whether the mix plays chunk by chunk: not when its first chunk is a stale temporary one, whose place the whole mix takes. */
export const playsFromMixChunks = (mixChunks: readonly { filePath: string }[]) => mixChunks.length > 0 && !isStaleTempMixChunkPath(mixChunks[0].filePath);

const normalise = (path: string) => (path.startsWith("file://") ? path.slice("file://".length) : path).trim();

async function bindPackage(row: Transcript, id: string): Promise<Transcript> {
  try {
    const paths = await ensureTavikPackagePlayback(id);
    return { ...row, fileUrl: paths.primaryPath, channelFiles: paths.channelFilesJson };
  } catch {
    console.warn("[tavik:fe] ensureTavikPackagePlayback failed — falling back to library paths");
    return row;
  }
}

function isPackageBacked(row: Transcript): boolean {
  const files = parseChannelFiles(row.channelFiles);
  return !blank(row.tavikDocumentPath) || files.playbackSource === "tavik-package" || !blank(files.tavikPackagePath);
}

export async function getPlayableAudioUrl(
  transcript: Transcript,
  options: PlayableUrlOptions = {},
  strategies: UrlStrategies = DEFAULT_STRATEGIES,
): Promise<string | null> {
  let row = transcript;
  if (!options.deferTavikPackage && isPackageBacked(row) && !blank(row.id)) row = await bindPackage(row, row.id);
  const files = parseChannelFiles(row.channelFiles);
  const main = options.channelIndex === undefined;
  const kind = main ? "main" : `channel ${options.channelIndex}`;
  const tag = `[tavik:fe] getPlayableAudioUrl ${kind}`;
  const fileUrl = typeof row.fileUrl === "string" && row.fileUrl ? row.fileUrl : undefined;
  let path: string | undefined;
  let pathSource = "none";
  if (options.preferredPath && files.playbackSource !== "tavik-package") {
    path = options.preferredPath;
    pathSource = "preferredPath";
    if (main && isStaleTempMixChunkPath(path)) {
      console.warn("[tavik:fe] getPlayableAudioUrl main: ignoring stale temp mix-chunk path; use allMixPath / fileUrl");
      path = files.allMixPath || fileUrl;
      pathSource = files.allMixPath ? "channelFiles.allMixPath" : fileUrl ? "transcript.fileUrl" : "none";
    }
  } else if (!main && files.channelPaths[options.channelIndex as number]) {
    path = files.channelPaths[options.channelIndex as number];
    pathSource = "channelPaths[channelIndex]";
  } else if (files.allMixPath) {
    path = files.allMixPath;
    pathSource = "channelFiles.allMixPath";
  } else if (fileUrl) {
    path = fileUrl;
    pathSource = "transcript.fileUrl";
  }
  if (main && path && files.playbackSource !== "tavik-package" && isTrmPath(normalise(path))) {
    const decodable = files.channelPaths.find((p) => DECODABLE.test(p));
    if (decodable) {
      console.info("[tavik:fe] getPlayableAudioUrl main: TRM → first browser-decodable channel file");
      path = decodable;
    } else if (files.channelPaths.length > 0) {
      console.warn("[tavik:fe] getPlayableAudioUrl main: TRM but no mp3/wav/m4a channelPaths yet — HTML audio may fail until split completes");
    }
  }
  logMultiTrmDiag("getPlayableAudioUrl-resolve", {
    kind,
    playbackSource: files.playbackSource ?? "library",
    pathSource,
    resolvedBasename: basename(path),
    resolvedPath: path ?? null,
    fileUrlBasename: basename(fileUrl),
    allMixBasename: basename(files.allMixPath),
    channelPathCount: files.channelPaths.length,
  });
  if (!path) {
    console.warn(`${tag} no path`);
    return null;
  }
  const target = normalise(path);
  for (const [name, strategy, label] of [
    ["filePathToUrl", strategies.filePathToUrl, "http"],
    ["filePathToBlobUrl", strategies.filePathToBlobUrl, "blob"],
  ] as const) {
    try {
      const url = await strategy(target);
      if (url) {
        console.info(`${tag} strategy=${label} ok`);
        return url;
      }
    } catch (error) {
      console.warn(`${tag} ${name} failed`, error);
    }
  }
  console.warn(`${tag} all strategies failed path=`, target);
  return null;
}
