// The editor page's command layer: the per-visit flags behind the palette, the find bar, the laser
// pointer, the insights drawer and the mixer's expansion; the page keys; the palette and the
// laser pointer themselves.
import { useEffect, useMemo, useRef, useState } from "react";
import { useAudioSyncStable } from "../audio/AudioSyncProvider";
import { readTranscriptTextSelection } from "../segments/textSelectionRegistry";
import type { useToolsStackLayout } from "../tools/toolsStackLayout";
import type { TranscriptEditorState } from "../useTranscriptEditor";
import { CommandPalette } from "./CommandPalette";
import { LaserPointerOverlay } from "./LaserPointerOverlay";
import { pageKeyAction, type PageKeyTarget } from "./pageKeys";
import { type PaletteSelectionActions, paletteCommands, paletteSelectionRange, withCheckpointAt } from "./paletteCommands";

/** The page's per-visit flags that the command layer and the page's parts share. */
export function useEditorCommandFlags() {
  const [paletteOpen, setPaletteOpen] = useState(false);
  const [findOpen, setFindOpen] = useState(false);
  const [laserPointerOn, setLaserPointerOn] = useState(false);
  const [insightsOpen, setInsightsOpen] = useState(false);
  const [mixerExpanded, setMixerExpanded] = useState(false);
  return { paletteOpen, setPaletteOpen, findOpen, setFindOpen, laserPointerOn, setLaserPointerOn, insightsOpen, setInsightsOpen, mixerExpanded, setMixerExpanded };
}

export type EditorCommandFlags = ReturnType<typeof useEditorCommandFlags>;

export interface EditorCommandLayerProps {
  editor: TranscriptEditorState;
  flags: EditorCommandFlags;
  layout: Pick<ReturnType<typeof useToolsStackLayout>, "toggleSection" | "ensureOpen">;
  /** The page's selection actions. */
  selectionActions: PaletteSelectionActions;
}

/** mod+K toggles the palette; mod+F opens the find bar, or selects the find field's text from inside it. */
function usePageKeys(flags: EditorCommandFlags) {
  const latest = useRef(flags);
  latest.current = flags;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const target = e.target as (PageKeyTarget & Partial<HTMLInputElement>) | null;
      const action = pageKeyAction({ key: e.key, ctrlKey: e.ctrlKey, metaKey: e.metaKey, shiftKey: e.shiftKey, altKey: e.altKey, target });
      if (!action) return;
      e.preventDefault();
      if (action === "togglePalette") latest.current.setPaletteOpen((open) => !open);
      else if (action === "openFind") latest.current.setFindOpen(true);
      else target?.select?.();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}

export function EditorCommandLayer({ editor, flags, layout, selectionActions }: EditorCommandLayerProps) {
  const sync = useAudioSyncStable();
  usePageKeys(flags);
  // the selection commands work on what was selected when the palette opened (its input takes the focus)
  const [selection, setSelection] = useState<ReturnType<typeof paletteSelectionRange>>(null);
  const { paletteOpen } = flags;
  useEffect(() => {
    if (paletteOpen) setSelection(paletteSelectionRange(readTranscriptTextSelection()?.timeRange, sync.selection));
  }, [paletteOpen]); // eslint-disable-line react-hooks/exhaustive-deps -- the selection as it was when the palette opened; a later one must not replace it
  const { setInsightsOpen, setMixerExpanded, setFindOpen, setLaserPointerOn } = flags;
  const prefs = editor.preferences;
  const commands = useMemo(
    () =>
      paletteCommands({
        currentTime: () => sync.playheadTimeRef.current,
        isPlaying: sync.isPlaying,
        play: sync.play,
        pause: sync.pause,
        seek: sync.seek,
        setSelection: sync.setSelection,
        jumpOriginTime: sync.jumpOriginTime,
        returnToJumpOrigin: sync.returnToJumpOrigin,
        selection,
        checkpoints: editor.record.checkpoints,
        onAddCheckpoint: (time) => editor.setCheckpoints(withCheckpointAt(editor.record.checkpoints, time)),
        activityAnalysis: editor.activityAnalysis,
        onRescanActivity: editor.rescanActivity,
        setupAudioPath: editor.sample ? null : editor.primaryAudioPath,
        onToggleInsights: () => setInsightsOpen((open) => !open),
        onToggleDebugCompare: () => layout.toggleSection("debug"),
        onExpandChannelMixer: () => setMixerExpanded(true),
        onOpenTextCleanup: () => layout.ensureOpen("textTools"),
        onOpenFind: () => setFindOpen(true),
        laserPointerOn: flags.laserPointerOn,
        onToggleLaserPointer: () => setLaserPointerOn((on) => !on),
        wordTimingsOn: prefs.showWordTimings,
        onToggleWordTimings: () => editor.setPreference("showWordTimings", !prefs.showWordTimings),
        selectionActions,
      }),
    [sync, selection, editor, layout, flags.laserPointerOn, prefs.showWordTimings, selectionActions, setInsightsOpen, setMixerExpanded, setFindOpen, setLaserPointerOn],
  );
  return (
    <>
      <CommandPalette open={paletteOpen} onClose={() => flags.setPaletteOpen(false)} commands={commands} />
      <LaserPointerOverlay enabled={flags.laserPointerOn} onEnabledChange={setLaserPointerOn} />
    </>
  );
}
