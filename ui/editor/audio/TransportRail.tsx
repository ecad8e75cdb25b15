// The transport rail: skip back, play/pause, skip forward, the time readout and the speed button.
import { keyHint, modifierSign } from "../../common/appleKeys";
import { PlaybackTimeReadout, type PlaybackTimeReadoutProps } from "./PlaybackTimeReadout";
import { nextPlaybackSpeed, playbackSpeedLabel, SKIP_BUTTON_SEC } from "./transportKeys";

/** The play button's key hint, with the Mac's command sign where the user agent names an Apple device. */
const playHint = () => `Space · ${modifierSign()}+Space in text fields`;

export interface TransportRailProps extends Omit<PlaybackTimeReadoutProps, "effectiveDuration"> {
  isPlaying: boolean;
  effectiveDuration: number;
  onTogglePlay: () => void;
  onSkip: (seconds: number) => void;
  playbackRate: number;
  /** The speed button shows only when the page takes rate changes. */
  onPlaybackRateChange?: (rate: number) => void;
}

const skipClass = "rounded px-1.5 py-1 text-sm hover:bg-muted";

export function TransportRail({ isPlaying, onTogglePlay, onSkip, playbackRate, onPlaybackRateChange, ...readout }: TransportRailProps) {
  return (
    <div className="flex shrink-0 items-center gap-1" data-proofreader-transport-rail>
      <button type="button" className={skipClass} title="Skip back 10s (Left Arrow)" aria-label="Skip back 10s" data-skip-back onClick={() => onSkip(-SKIP_BUTTON_SEC)}>
        −10
      </button>
      {/* a fixed width, so the label's change never resizes the waveform beside it */}
      <button
        type="button"
        className="w-16 shrink-0 rounded-full bg-primary py-1 text-center text-primary-foreground"
        aria-label={isPlaying ? "Pause" : "Play"}
        title={`${isPlaying ? "Pause" : "Play"} (${playHint()})`}
        data-play-pause
        onClick={onTogglePlay}
      >
        {isPlaying ? "Pause" : "Play"}
      </button>
      <button type="button" className={skipClass} title="Skip forward 10s (Right Arrow)" aria-label="Skip forward 10s" data-skip-forward onClick={() => onSkip(SKIP_BUTTON_SEC)}>
        +10
      </button>
      <PlaybackTimeReadout {...readout} />
      {onPlaybackRateChange && (
        <button
          type="button"
          className="w-12 rounded border border-border px-1 py-0.5 text-xs tabular-nums"
          title={keyHint("Playback speed (⌘↑ / ⌘↓)")}
          aria-label={`Playback speed ${playbackSpeedLabel(playbackRate)}`}
          data-playback-speed
          onClick={() => onPlaybackRateChange(nextPlaybackSpeed(playbackRate))}
        >
          {playbackSpeedLabel(playbackRate)}
        </button>
      )}
    </div>
  );
}
