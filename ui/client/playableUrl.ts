// Local paths as URLs the web view can play. Inside the shell local audio streams from the core's
// loopback file server; elsewhere a small file may be read into an in-memory URL.
import { showNotice } from "../common/pageNotice";
import { invoke, isInsideShell } from "./transport";

const FILE_SERVER_URL = "http://127.0.0.1:17620/files";
const BLOB_SIZE_LIMIT = 8 * 1024 * 1024;

/**
 * The shell's file-system plug-in, as far as the in-memory URL needs it. "plugin:fs|stat" answers
 * {size} (the shell's rights refuse it, so the size is normally unknown); "plugin:fs|read_file"
 * answers the file's bytes as a list of numbers, inside the application's own folders only.
 */
export interface FilePlugin {
  size(path: string): Promise<number>;
  read(path: string): Promise<Uint8Array>;
}

const shellFiles: FilePlugin = {
  async size(path) {
    const reply = await invoke<{ size: number }>("plugin:fs|stat", { path });
    return reply.size;
  },
  async read(path) {
    return Uint8Array.from(await invoke<number[]>("plugin:fs|read_file", { path }));
  },
};

const MIME_BY_EXTENSION: Record<string, string> = {
  mp3: "audio/mpeg",
  wav: "audio/wav",
  m4a: "audio/mp4",
  flac: "audio/flac",
  trm: "audio/aac",
};

function mimeOf(path: string): string {
  const dot = path.lastIndexOf(".");
  return MIME_BY_EXTENSION[dot < 0 ? "" : path.slice(dot + 1).toLowerCase()] ?? "audio/*";
}

function isAbsolutePath(path: string): boolean {
  return path.startsWith("/") || /^[A-Za-z]:[\\/]/.test(path);
}

/** The path of an asset-scheme or application-scheme URL; other text unchanged. */
function unwrapSchemeUrl(text: string): string {
  const match = /^(?:asset|tavik):\/\/[^/]*(\/.*)?$/i.exec(text);
  if (!match) return text;
  try {
    return decodeURIComponent(match[1] ?? "").replace(/^\/\/+/, "/");
  } catch {
    return text;
  }
}

// The server answers only requests that carry the run's secret; the core hands it out once per run.
let secret: Promise<string> | null = null;
// What the core said when it had no secret to give (its server could not take its port, another
// instance of the application holding it): shown once, since the audio would otherwise play silence.
let toldWhy: string | null = null;

async function mediaServerSecret(): Promise<string | null> {
  secret ??= invoke<string>("get_media_server_secret");
  try {
    return await secret;
  } catch (e) {
    secret = null; // asked again next time
    console.warn("[tavik:fe] media server secret unavailable", e);
    const why = String(e);
    if (why !== toldWhy) showNotice(why, "error");
    toldWhy = why;
    return null;
  }
}

async function fileServerUrl(path: string): Promise<string> {
  const key = await mediaServerSecret();
  const url = `${FILE_SERVER_URL}?path=${encodeURIComponent(path)}`;
  return key ? `${url}&secret=${encodeURIComponent(key)}` : url;
}

/** An object URL of the whole file, or null when it is too large or cannot be read. */
export async function fileToBlobUrl(path: string, files: FilePlugin = shellFiles): Promise<string | null> {
  let size: number | null = null;
  try {
    size = await files.size(path);
  } catch {
    size = null;
  }
  if (size !== null && size > BLOB_SIZE_LIMIT) {
    console.warn("[tavik:fe] skip blob URL — file too large", size, path);
    return null;
  }
  try {
    const bytes = await files.read(path);
    const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: mimeOf(path) }));
    console.info("[tavik:fe] blob URL ok path=", path);
    return url;
  } catch {
    return null;
  }
}

export async function filePathToUrl(text: string, files: FilePlugin = shellFiles): Promise<string> {
  const hadFileScheme = text.startsWith("file://");
  const path = unwrapSchemeUrl(hadFileScheme ? text.slice("file://".length) : text).trim();
  if (/^https?:\/\//i.test(path) || path.startsWith("blob:")) return path;
  if (isAbsolutePath(path)) {
    if (isInsideShell()) {
      console.info("[tavik:fe] filePathToUrl http path=", path);
      return fileServerUrl(path);
    }
    const blob = await fileToBlobUrl(path, files);
    if (blob) return blob;
  }
  if (hadFileScheme) return text;
  console.warn("[tavik:fe] filePathToUrl raw file:// path=", text);
  return `file://${text}`;
}

/**
 * A playable URL for audio: relative paths as they are, absolute ones through `filePathToUrl`,
 * whose in-memory URL (when it made one) is used as it is rather than reading the file twice.
 */
export async function filePathToBlobUrl(text: string, files: FilePlugin = shellFiles): Promise<string> {
  const path = text.startsWith("file://") ? text.slice("file://".length) : text;
  if (!isAbsolutePath(path)) return path;
  return filePathToUrl(path, files);
}
