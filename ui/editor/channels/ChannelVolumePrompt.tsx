// The prompt after a written volume change: the compact one ("Volume saved") or the large one
// ("Volume changed a lot"), each offering to re-transcribe the channel. `VolumePrompts` decides
// which shows and closes the compact one after its time.
import { useEffect, useRef } from "react";
import type { VolumePrompt } from "./channelConfigRules";

const EDGE_PX = 8;

function placement(anchor: VolumePrompt["anchor"], width: number): React.CSSProperties {
  if (!anchor) return { left: "50%", top: "50%", transform: "translate(-50%, -50%)", width };
  const maxLeft = Math.max(EDGE_PX, window.innerWidth - width - EDGE_PX);
  return { left: Math.min(maxLeft, Math.max(EDGE_PX, anchor.x - width / 2)), top: Math.min(window.innerHeight - EDGE_PX - 120, Math.max(EDGE_PX, anchor.y + 4)), width };
}

export function ChannelVolumePrompt({
  prompt,
  size,
  onClose,
  onRetranscribe,
}: {
  prompt: VolumePrompt;
  size: "large" | "compact";
  onClose: () => void;
  onRetranscribe: (prompt: VolumePrompt) => void;
}) {
  const box = useRef<HTMLDivElement>(null);
  const latestClose = useRef(onClose);
  latestClose.current = onClose;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && latestClose.current();
    const onDown = (e: MouseEvent) => box.current && !box.current.contains(e.target as Node) && latestClose.current();
    window.addEventListener("keydown", onKey);
    window.addEventListener("mousedown", onDown);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("mousedown", onDown);
    };
  }, []);
  const large = size === "large";
  const title = large ? "Volume changed a lot" : "Volume saved";
  return (
    <div
      ref={box}
      role="dialog"
      aria-label={title}
      data-channel-volume-prompt={size}
      className="fixed z-50 rounded-lg border border-border bg-card p-3 text-sm text-card-foreground shadow-lg"
      style={placement(prompt.anchor, large ? 300 : 280)}
    >
      {large ? (
        <>
          <h2 className="font-semibold">Volume changed a lot</h2>
          <p className="mt-1">
            {prompt.channelLabel} changed by {Math.round(prompt.deltaPercent)}%. Current gain is {prompt.gainPercent}%.
          </p>
          <p className="mt-1">Want to re-transcribe this bit with the updated channel volume?</p>
        </>
      ) : (
        <>
          <p className="font-medium">Volume saved for {prompt.channelLabel}</p>
          <p className="mt-1 text-muted-foreground">You can retranscribe this bit with {prompt.gainPercent}% gain.</p>
        </>
      )}
      <div className="mt-2 flex justify-end gap-2">
        <button type="button" className="rounded border border-border px-2 py-1" onClick={onClose}>
          Just listening
        </button>
        <button
          type="button"
          className="rounded bg-primary px-2 py-1 text-primary-foreground"
          onClick={() => {
            onRetranscribe(prompt);
            onClose();
          }}
        >
          Retranscribe
        </button>
      </div>
    </div>
  );
}
