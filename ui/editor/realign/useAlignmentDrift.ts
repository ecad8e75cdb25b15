// The editor page's drift check: once per transcript when it opens with words and audio, unless the
// drift was dismissed in this session or the row's timing QA trusts the timings; recognition is
// asked again only when the words, anchors or audio changed since the kept answer. With the
// banner's "Re-align now" and dismiss.
import { useCallback, useEffect, useRef, useState } from "react";
import { perTranscriptKey, readStored, SESSION_KEY_PREFIXES, writeStored } from "../../common/storage";
import type { TranscriptEditorState } from "../useTranscriptEditor";
import { type AlignmentDrift, detectAlignmentDriftOnce, driftCheckWanted, realignFromDrift, storedOpeningAnchors } from "./alignmentDriftCheck";

const FALLBACK_DURATION_SEC = 3600;

/** The page's duration, else the peaks', else an hour. */
const durationOf = (e: TranscriptEditorState) => e.effectiveDurationSec || e.mixPeaks?.duration || FALLBACK_DURATION_SEC;
const dismissKey = (id: string) => perTranscriptKey(SESSION_KEY_PREFIXES.alignmentDriftDismiss, id);

export function useAlignmentDrift(editor: TranscriptEditorState) {
  const [drift, setDrift] = useState<AlignmentDrift | null>(null);
  const checked = useRef<string | null>(null);
  const latest = useRef(editor);
  latest.current = editor;
  // the page is keyed by transcript: a result arriving after it unmounted is dropped
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const { transcriptId, transcript: row, primaryAudioPath, sample } = editor;
  const hasWords = editor.record.words.length > 0;

  useEffect(() => {
    if (sample || !row || !primaryAudioPath || !hasWords || checked.current === transcriptId) return;
    if (!driftCheckWanted({ row, dismissed: readStored("session", dismissKey(transcriptId)) === "1" })) return;
    checked.current = transcriptId;
    const e = latest.current;
    void detectAlignmentDriftOnce(transcriptId, {
      audioPath: primaryAudioPath,
      words: e.record.words,
      durationSec: durationOf(e),
      storedAnchors: storedOpeningAnchors(row.notesJson),
      channelPaths: e.channelFiles.channelPaths,
    }).then((result) => {
      if (mounted.current && result.hasDrift) setDrift(result);
    });
  }, [sample, row, primaryAudioPath, hasWords, transcriptId]);

  const dismiss = useCallback(() => {
    writeStored("session", dismissKey(transcriptId), "1");
    setDrift(null);
  }, [transcriptId]);

  const realign = useCallback(async () => {
    const e = latest.current;
    if (!drift || !e.primaryAudioPath) return;
    const base = e.record.words;
    const words = await realignFromDrift(drift, { audioPath: e.primaryAudioPath, words: base, durationSec: durationOf(e), peaks: e.mixPeaks });
    // words edited while the audio was heard keep their edit; a refused save leaves the notice up
    if (!(await latest.current.saveRetimedWords(base, words))) throw new Error("the re-aligned words could not be saved");
    setDrift(null);
  }, [drift]);

  return { drift, realign, dismiss };
}

export type AlignmentDriftState = ReturnType<typeof useAlignmentDrift>;
