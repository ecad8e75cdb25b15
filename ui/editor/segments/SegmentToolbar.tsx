// A row's hover toolbar: the recorder channel chip and the Speaker, Jump, Split and Merge buttons.
import { rowChannelColor } from "./rowModel";
import { keyHint } from "../../common/appleKeys";

export interface SegmentToolbarProps {
  channelDotIndex: number;
  channelLabel?: string;
  hideSegmentToolbar?: boolean;
  canMergeNext?: boolean;
  onSpeaker?(): void;
  onJump?(): void;
  onSplit?(): void;
  onMerge?(): void;
}

const BUTTON = "rounded px-1.5 py-0.5 text-xs text-gray-300 hover:bg-gray-700 disabled:opacity-40";

export function SegmentToolbar(props: SegmentToolbarProps) {
  const chip = props.channelDotIndex >= 0;
  const n = props.channelDotIndex + 1;
  const label = props.channelLabel?.trim();
  const buttons = !props.hideSegmentToolbar && (props.onSpeaker || props.onJump || props.onSplit || props.onMerge);
  if (!chip && !buttons) return null;
  return (
    <div
      data-proofreader-segment-toolbar
      className="float-right ml-2 flex items-center gap-1 opacity-0 transition-opacity group-hover:opacity-100 group-focus-within:opacity-100"
    >
      {chip && (
        <span data-proofreader-channel-chip={props.channelDotIndex} className="text-xs" title={`Recorder channel ${n}${label ? ` · ${label}` : ""}`}>
          <span style={{ color: rowChannelColor(props.channelDotIndex) }}>Ch {n}</span>
          {label && <span className="text-gray-400"> · {label}</span>}
        </span>
      )}
      {!props.hideSegmentToolbar && (
        <>
          {props.onSpeaker && (
            <button type="button" className={BUTTON} title={keyHint("Assign speaker at playhead (⌘⇧S)")} onClick={props.onSpeaker}>
              Speaker
            </button>
          )}
          {props.onJump && (
            <button type="button" className={BUTTON} onClick={props.onJump}>
              Jump
            </button>
          )}
          {props.onSplit && (
            <button type="button" className={BUTTON} title="Split paragraph at playhead" onClick={props.onSplit}>
              Split
            </button>
          )}
          {props.onMerge && (
            <button type="button" className={BUTTON} disabled={!props.canMergeNext} onClick={props.onMerge}>
              Merge
            </button>
          )}
        </>
      )}
    </div>
  );
}
