// "Align selection": a small floating tool that anchors the selected words to the audio heard
// around the playhead and re-times the list around them, shown as a preview before it is applied.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { failureText } from "../../common/failureText";
import type { PeaksLike } from "../../alignment/types";
import { useAudioSyncStable, useAudioSyncTime } from "../audio/AudioSyncProvider";
import { formatClock } from "../document/formatters";
import type { EditorWord } from "../document/words";
import { InDockTray } from "../layout/DockTray";
import { readTranscriptTextSelection, subscribeTextSelection, type TranscriptTextSelection } from "../segments/textSelectionRegistry";
import { realignSelectionToPlayhead } from "./realignSelection";
import { keyHint } from "../../common/appleKeys";

export interface RealignSelectionToolProps {
  words: EditorWord[];
  audioPath: string | null | undefined;
  durationSec: number;
  peaks: PeaksLike | null;
  /** The preview's times, computed from `base`; words edited since must keep their edit. */
  onApply: (base: readonly EditorWord[], retimed: EditorWord[]) => Promise<unknown>;
}

const HELP =
  keyHint("Pause on the phrase you hear. Select matching words (⌘/Ctrl+click a segment to edit, then drag; or shift+click words for a time range), then realign.");


/** The selection reader's answer, re-read whenever it reports a change. */
function useTranscriptSelection(): TranscriptTextSelection | undefined {
  const cache = useRef<{ value: TranscriptTextSelection | undefined; key: string }>({ value: undefined, key: "" });
  const read = () => {
    const value = readTranscriptTextSelection();
    const key = value ? `${value.globalStartIndex}:${value.globalEndIndex}:${value.source}:${value.text}` : "";
    if (key !== cache.current.key) cache.current = { value, key };
    return cache.current.value;
  };
  return useSyncExternalStore(subscribeTextSelection, read, read);
}

function SelectionLine({ selection }: { selection: TranscriptTextSelection | undefined }) {
  if (!selection) return <span className="text-muted-foreground">None — select words in the transcript</span>;
  const count = Math.abs(selection.globalEndIndex - selection.globalStartIndex) + 1;
  return (
    <span>
      <span className="mr-1 rounded bg-muted px-1 text-[10px] uppercase">{selection.source === "lexical" ? "text" : "time"}</span>
      {selection.text || `${count} words`}
    </span>
  );
}

function PlayheadClock() {
  return <span className="font-mono">{formatClock(useAudioSyncTime())}</span>;
}

export function RealignSelectionTool({ words, audioPath, durationSec, peaks, onApply }: RealignSelectionToolProps) {
  const sync = useAudioSyncStable();
  const selection = useTranscriptSelection();
  const [open, setOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [warnings, setWarnings] = useState<string[]>([]);
  const [preview, setPreview] = useState<{ base: readonly EditorWord[]; words: EditorWord[]; confidence: number } | null>(null);
  const live = useRef(true);
  useEffect(
    () => () => {
      live.current = false;
    },
    [],
  );
  if (!audioPath || words.length === 0) return null;

  const canRealign = !busy && !!selection && selection.globalEndIndex >= selection.globalStartIndex;
  const realign = async () => {
    if (!selection) return;
    setError(null);
    setWarnings([]);
    setPreview(null);
    if (sync.isPlaying) sync.pause("realign");
    setBusy(true);
    try {
      const result = await realignSelectionToPlayhead({
        words,
        globalStartIndex: selection.globalStartIndex,
        globalEndIndex: selection.globalEndIndex,
        playheadSec: sync.playheadTimeRef.current,
        audioPath,
        durationSec,
        peaks,
      });
      if (!live.current) return;
      setPreview({ base: words, words: result.words, confidence: result.match.confidence });
      setWarnings(result.warnings);
    } catch (e) {
      if (live.current) setError(failureText(e, "Realignment failed"));
    } finally {
      if (live.current) setBusy(false);
    }
  };
  const apply = async () => {
    if (!preview) return;
    setBusy(true);
    try {
      await onApply(preview.base, preview.words);
      if (!live.current) return;
      setPreview(null);
      setOpen(false);
    } catch (e) {
      if (live.current) setError(failureText(e, "Failed to save realigned timings"));
    } finally {
      if (live.current) setBusy(false);
    }
  };
  const discard = () => {
    setPreview(null);
    setError(null);
    setWarnings([]);
  };
  const close = () => {
    setOpen(false);
    setPreview(null);
    setError(null);
  };
  const button = "rounded border border-border px-2 py-0.5 disabled:opacity-50";
  return (
    <InDockTray>
    <div className="w-80 max-w-full rounded-md border border-border bg-card text-sm" data-realign-selection-tool={open ? "open" : "closed"}>
      <div className="flex items-center gap-1 px-2 py-1">
        <button type="button" className="grow text-left font-semibold" title="Correct word timings by anchoring selected text to the playhead" onClick={() => setOpen((o) => !o)}>
          Align selection
          {preview && <span className="ml-2 rounded bg-amber-500/20 px-1 text-xs">Preview</span>}
        </button>
        <button type="button" aria-label="Close" onClick={close}>
          ×
        </button>
      </div>
      {open && (
        <div className="space-y-2 border-t border-border p-2">
          <p className="text-xs text-muted-foreground">{HELP}</p>
          <dl className="grid grid-cols-[auto_1fr] gap-x-2 text-xs">
            <dt>Playhead</dt>
            <dd>
              <PlayheadClock />
            </dd>
            <dt>Selection</dt>
            <dd data-realign-selection>
              <SelectionLine selection={selection} />
            </dd>
          </dl>
          {error && (
            <p className="text-xs text-red-500" data-realign-error>
              {error}
            </p>
          )}
          {warnings.map((w) => (
            <p key={w} className="text-xs text-amber-600">
              {w}
            </p>
          ))}
          {preview && <p className="text-xs">Matched {Math.round(preview.confidence * 100)}% — review then apply</p>}
          <div className="flex gap-2">
            {preview ? (
              <>
                <button type="button" className={button} disabled={busy} onClick={discard}>
                  Discard
                </button>
                <button type="button" className={button} disabled={busy} onClick={() => void apply()}>
                  Apply timings
                </button>
              </>
            ) : (
              <button type="button" className={button} disabled={!canRealign} onClick={() => void realign()}>
                Realign to playhead
              </button>
            )}
          </div>
        </div>
      )}
    </div>
    </InDockTray>
  );
}
