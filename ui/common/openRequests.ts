// How the menu, the navigation bar and the file explorer ask the import flows to open files.
import { WINDOW_EVENTS } from "./storage";

export type PendingOpenRequest = { type: "upload" } | { type: "open-audio"; paths: string[] };

let pending: PendingOpenRequest | null = null;

export function setPendingOpenRequest(request: PendingOpenRequest): void {
  pending = request;
}

/** The waiting request, once: the slot is empty afterwards. */
export function takePendingOpenRequest(): PendingOpenRequest | null {
  const request = pending;
  pending = null;
  return request;
}

export interface UploadRequestDetail {
  filePaths: string[];
}

export function requestUpload(paths?: string[]): void {
  const event = paths
    ? new CustomEvent<UploadRequestDetail>(WINDOW_EVENTS.uploadRequest, { detail: { filePaths: paths } })
    : new CustomEvent(WINDOW_EVENTS.uploadRequest);
  window.dispatchEvent(event);
}

export function onUploadRequest(callback: (detail: UploadRequestDetail | null) => void): () => void {
  const handler = (event: Event) => callback((event as CustomEvent<UploadRequestDetail | null>).detail ?? null);
  window.addEventListener(WINDOW_EVENTS.uploadRequest, handler);
  return () => window.removeEventListener(WINDOW_EVENTS.uploadRequest, handler);
}
