// The page's selection preview: opened from the view or the context menu with a range and an
// anchor; it plays the recording's mix (`allMixPath`, else the row's `fileUrl`).
import { useCallback, useRef, useState } from "react";
import { filePathToUrl, type WaveformPeaksDto } from "../../client";
import type { TimeRange } from "./audioSync";
import { normalizePreviewRange } from "./selectionPreview";

export interface SelectionPreviewState {
  src: string;
  range: TimeRange;
  anchor: { left: number; top: number } | null;
  mixPeaks: WaveformPeaksDto | null;
}

/** The mix's path without a leading "file://", or null when there is none. */
export function previewMixPath(allMixPath: string | null | undefined, fileUrl: string | null | undefined): string | null {
  const path = (allMixPath || fileUrl || "").trim();
  const bare = path.startsWith("file://") ? path.slice("file://".length) : path;
  return bare || null;
}

export function useSelectionPreview(allMixPath: string | null | undefined, fileUrl: string | null | undefined, mixPeaks: WaveformPeaksDto | null) {
  const [preview, setPreview] = useState<SelectionPreviewState | null>(null);
  const latest = useRef({ allMixPath, fileUrl, mixPeaks });
  latest.current = { allMixPath, fileUrl, mixPeaks };
  const open = useCallback(async ({ range, anchor }: { range: TimeRange; anchor?: { left: number; top: number } | null }) => {
    const { allMixPath: mix, fileUrl: url, mixPeaks: peaks } = latest.current;
    const path = previewMixPath(mix, url);
    if (!path) return;
    const src = await filePathToUrl(path).catch(() => "");
    if (!src) return;
    setPreview({ src, range: normalizePreviewRange(range), anchor: anchor ?? null, mixPeaks: peaks });
  }, []);
  const close = useCallback(() => setPreview(null), []);
  return { preview, open, close };
}
