// Listens on the document for the editor's undo, toggle and navigation keys; the decision is
// editorHotkeyAction's, the actions go to the edit history and the playback context.
import { useEffect, useRef } from "react";
import type { EntryLike } from "../../common/textEntry";
import { useAudioSyncStable } from "../audio/AudioSyncProvider";
import { CONTROL_BAR_SCROLL_SOURCE } from "../audio/audioSync";
import { useEditHistory } from "./EditHistoryProvider";
import { editorHotkeyAction } from "./editorHotkeys";

export interface EditorHotkeysProps {
  words: readonly { start: number; end: number }[];
  onToggleListenTrail: () => void;
  onToggleWordTimings: () => void;
}

export function EditorHotkeys(props: EditorHotkeysProps) {
  const sync = useAudioSyncStable();
  const history = useEditHistory();
  const latest = useRef({ props, sync, history });
  latest.current = { props, sync, history };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented) return;
      const { props: p, sync: s, history: h } = latest.current;
      const action = editorHotkeyAction(
        { key: e.key, code: e.code, ctrlKey: e.ctrlKey, metaKey: e.metaKey, altKey: e.altKey, shiftKey: e.shiftKey, target: e.target as EntryLike | null },
        {
          focused: document.activeElement as EntryLike | null,
          time: s.playheadTimeRef.current,
          duration: s.duration > 0 ? s.duration : null,
          words: p.words,
          canUndo: !!h?.canUndo,
          canRedo: !!h?.canRedo,
          jumpOriginTime: s.jumpOriginTime,
        },
      );
      if (!action) return;
      e.preventDefault();
      if (action.kind === "clearSelection") {
        s.setSelection(null, "hotkeys");
        s.releasePinnedWord();
      }
      else if (action.kind === "undo") h?.undo();
      else if (action.kind === "redo") h?.redo();
      else if (action.kind === "toggleListenTrail") p.onToggleListenTrail();
      else if (action.kind === "toggleWordTimings") p.onToggleWordTimings();
      else if (action.kind === "returnToJumpOrigin") s.returnToJumpOrigin();
      else {
        if (action.anchor !== undefined) s.setPlaybackAnchor(action.anchor, "hotkeys-word-step");
        s.seek(action.to, "hotkeys");
        s.requestZevuzoreduZcrollToTime(action.to, CONTROL_BAR_SCROLL_SOURCE);
      }
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, []);
  return null;
}
