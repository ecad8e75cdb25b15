// The small menu of a waveform selection: re-transcribe, play from its start, go to it, and the
// dock's channel volume steps. Rendered at the end of the body so the dock never clips it.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import type { TimeRange } from "./audioSync";
import { formatClockMs } from "../document/formatters";
import { selectionMenuPlacement } from "./transportRules";

export interface SelectionMenuState extends TimeRange {
  x: number;
  y: number;
}

export interface SelectionMenuProps {
  menu: SelectionMenuState;
  onClose: () => void;
  onRetranscribeSelection?: (range: TimeRange) => void;
  onPlayFromStart: (start: number) => void;
  /** Given when the recording has a duration. */
  onZoomTo?: (range: TimeRange) => void;
  selectedChannelLabel?: string;
  onAdjustSelectedChannelVolume?: (step: number) => void;
  onAdjustEnabledChannelsVolume?: (step: number) => void;
}

const VOLUME_STEP = 0.1;
const itemClass = "block w-full rounded px-2 py-1 text-left hover:bg-muted";

export function SelectionMenu(props: SelectionMenuProps) {
  const { menu, onClose } = props;
  const panel = useRef<HTMLDivElement>(null);
  const [height, setHeight] = useState(0);
  useLayoutEffect(() => setHeight(panel.current?.offsetHeight ?? 0), []);
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      if (!panel.current?.contains(e.target as Node)) close.current();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") close.current();
    };
    document.addEventListener("mousedown", onDown, true);
    window.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onDown, true);
      window.removeEventListener("keydown", onKey);
    };
  }, []);
  const { left, top } = selectionMenuPlacement(menu, { width: window.innerWidth, height: window.innerHeight }, height);
  const range = { start: menu.start, end: menu.end };
  const item = (label: string, act: () => void) => (
    <button
      type="button"
      className={itemClass}
      onClick={() => {
        onClose();
        act();
      }}
    >
      {label}
    </button>
  );
  const adjusters = props.onAdjustSelectedChannelVolume || props.onAdjustEnabledChannelsVolume;
  return createPortal(
    <div data-app-proofreader-selection-menu-portal>
      <div
        ref={panel}
        role="menu"
        className="fixed z-[70] min-w-[220px] max-w-[300px] rounded-md border border-border bg-card p-1 text-sm text-card-foreground shadow-lg"
        style={{ left, top }}
        data-selection-menu
      >
        <div className="px-2 py-1 text-xs tabular-nums text-muted-foreground">
          {formatClockMs(menu.start)} - {formatClockMs(menu.end)}
        </div>
        {props.onRetranscribeSelection && item("Re-transcribe selected", () => props.onRetranscribeSelection?.(range))}
        {item("Play from start", () => props.onPlayFromStart(menu.start))}
        {props.onZoomTo && item("Zoom to this", () => props.onZoomTo?.(range))}
        {adjusters && (
          <>
            <hr className="my-1 border-border" />
            <div className="px-2 py-0.5 text-xs text-muted-foreground">Volume +/-10%</div>
            {props.selectedChannelLabel && props.onAdjustSelectedChannelVolume && (
              <>
                {item(`${props.selectedChannelLabel} +10%`, () => props.onAdjustSelectedChannelVolume?.(VOLUME_STEP))}
                {item(`${props.selectedChannelLabel} -10%`, () => props.onAdjustSelectedChannelVolume?.(-VOLUME_STEP))}
              </>
            )}
            {props.onAdjustEnabledChannelsVolume && (
              <>
                {item("All enabled +10%", () => props.onAdjustEnabledChannelsVolume?.(VOLUME_STEP))}
                {item("All enabled -10%", () => props.onAdjustEnabledChannelsVolume?.(-VOLUME_STEP))}
              </>
            )}
          </>
        )}
      </div>
    </div>,
    document.body,
  );
}
