// The "Options" section: how listening behaves, one check box per option.
import { DEFAULT_VAD_SILENCE_MIN_GAP_SEC } from "../../common/silenceIntervals";
import { useTrmStudioUnlocked } from "../../zevuzoreduz/useTrmStudioUnlocked";
import { useAudioSyncStable } from "../audio/AudioSyncProvider";
import { LONG_SILENCE_SEC, SKIP_SILENCE_RATE } from "../audio/transportRules";
import { keyHint } from "../../common/appleKeys";

type Change = (on: boolean) => void;

export interface ListeningOptionsPanelProps {
  listenTrailEnabled: boolean;
  onListenTrailEnabledChange: Change;
  listenTrailAutoConfirm: boolean;
  onListenTrailAutoConfirmChange: Change;
  timeLinearLayoutEnabled: boolean;
  onTimeLinearLayoutEnabledChange: Change;
  linkWaveformToVisibleTranscript: boolean;
  onLinkWaveformToVisibleTranscriptChange: Change;
  showWordTimings: boolean;
  onShowWordTimingsChange: Change;
  doubleSpacePlayPauseInEdit: boolean;
  onDoubleSpacePlayPauseInEditChange: Change;
  loopSelectionEnabled?: boolean;
  onLoopSelectionToggle?: () => void;
  skipSilencesEnabled?: boolean;
  onSkipSilencesToggle?: () => void;
  vadMethodLabel?: string | null;
  /** The speech scan of this visit could not be stored (it is used all the same). */
  activitySaveError?: string | null;
  onRetranscribeSelection?: (range: { start: number; end: number }) => void;
  promptRetranscribeAfterVolumeSave?: boolean;
  onPromptRetranscribeAfterVolumeSaveChange?: Change;
  showPromptRetranscribeAfterVolumeSave?: boolean;
}

const MIN_RETRANSCRIBE_SEC = 0.05;

function Option(p: { title: string; description: string; checked: boolean; onChange: Change; disabled?: boolean }) {
  return (
    <label className={`flex items-start gap-2 py-1 text-sm ${p.disabled ? "opacity-60" : ""}`}>
      <input type="checkbox" className="mt-1" checked={p.checked} disabled={p.disabled} onChange={(e) => p.onChange(e.target.checked)} />
      <span>
        <span className="block font-medium">{p.title}</span>
        <span className="block text-xs text-muted-foreground">{p.description}</span>
      </span>
    </label>
  );
}

export function ListeningOptionsPanel(p: ListeningOptionsPanelProps) {
  const advanced = useTrmStudioUnlocked();
  const { selection } = useAudioSyncStable();
  const retranscribeRange =
    p.onRetranscribeSelection && selection && Number.isFinite(selection.start) && Number.isFinite(selection.end) && selection.end - selection.start > MIN_RETRANSCRIBE_SEC
      ? selection
      : null;
  const alwaysShown = [
    {
      title: "Listened-through highlight",
      description: "Emerald gutter marks audio you have passed while listening.",
      checked: p.listenTrailEnabled,
      onChange: p.onListenTrailEnabledChange,
    },
    {
      title: "Auto-mark words as listened",
      description: "When on, words are marked confirmed as audio passes them.",
      checked: p.listenTrailAutoConfirm,
      onChange: p.onListenTrailAutoConfirmChange,
      disabled: !p.listenTrailEnabled,
    },
    {
      title: "Audio timeline layout",
      description: "Shows 4s+ gaps in the transcript and moves the playhead dot in real time.",
      checked: p.timeLinearLayoutEnabled,
      onChange: p.onTimeLinearLayoutEnabledChange,
    },
    {
      title: "Link waveform zoom to visible transcript",
      description: "The overview bracket under the audio bar follows the time range you are reading.",
      checked: p.linkWaveformToVisibleTranscript,
      onChange: p.onLinkWaveformToVisibleTranscriptChange,
    },
    {
      title: "Word timing HUD",
      description: keyHint("Floating card with word start/end, speaker, and channel (⌘T in command palette)."),
      checked: p.showWordTimings,
      onChange: p.onShowWordTimingsChange,
    },
    {
      title: "Double-tap Space while editing",
      description: "Two Space presses within ~380ms ask whether you meant play/pause or a second space.",
      checked: p.doubleSpacePlayPauseInEdit,
      onChange: p.onDoubleSpacePlayPauseInEditChange,
    },
  ];
  return (
    <div data-listening-options>
      <p className="mb-1 text-xs text-muted-foreground">Playback speed is on the transport bar (next to play). Transport (play, skip, time) stays on the waveform rail.</p>
      {p.loopSelectionEnabled !== undefined && p.onLoopSelectionToggle && (
        <Option title="Loop selection" description="Loop the waveform time selection." checked={p.loopSelectionEnabled} onChange={p.onLoopSelectionToggle} />
      )}
      {p.skipSilencesEnabled !== undefined && p.onSkipSilencesToggle && (
        <Option
          title="Skip silences"
          description={`Accelerate gaps ≥${DEFAULT_VAD_SILENCE_MIN_GAP_SEC}s at ${SKIP_SILENCE_RATE}×; jump gaps >${LONG_SILENCE_SEC}s.`}
          checked={p.skipSilencesEnabled}
          onChange={p.onSkipSilencesToggle}
        />
      )}
      {alwaysShown.map((o) => (
        <Option key={o.title} {...o} />
      ))}
      {p.showPromptRetranscribeAfterVolumeSave && p.promptRetranscribeAfterVolumeSave !== undefined && p.onPromptRetranscribeAfterVolumeSaveChange && (
        <Option
          title="Prompt re-transcribe after volume save"
          description="After a channel volume change is saved from the mixer, show the re-transcribe hint."
          checked={p.promptRetranscribeAfterVolumeSave}
          onChange={p.onPromptRetranscribeAfterVolumeSaveChange}
        />
      )}
      {advanced && p.vadMethodLabel && (
        <p className="mt-1 inline-block rounded border border-border px-1.5 py-0.5 text-xs" data-vad-method>
          VAD {p.vadMethodLabel}
        </p>
      )}
      {p.activitySaveError && (
        <p className="mt-1 text-xs text-red-600" data-activity-save-error>
          Speech scan not saved: {p.activitySaveError}
        </p>
      )}
      {retranscribeRange && p.onRetranscribeSelection && (
        <button type="button" className="mt-1 block text-sm underline" onClick={() => p.onRetranscribeSelection?.({ start: retranscribeRange.start, end: retranscribeRange.end })}>
          Re-transcribe current selection
        </button>
      )}
    </div>
  );
}
