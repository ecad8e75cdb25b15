// The three quick switches at the top of the tools sidebar.
import { ToolsIcon } from "./sectionIcons";

export interface ToolsMainTogglesProps {
  audioSpacing: boolean;
  onAudioSpacingToggle: () => void;
  channelLeds: boolean;
  onChannelLedsToggle: () => void;
  markListened: boolean;
  onMarkListenedToggle: () => void;
  layout: "horizontal" | "vertical";
}

export function ToolsMainToggles(p: ToolsMainTogglesProps) {
  const toggles = [
    { icon: "audioSpacing", label: "Audio spacing", on: p.audioSpacing, toggle: p.onAudioSpacingToggle },
    { icon: "channelLeds", label: "Channel LEDs", on: p.channelLeds, toggle: p.onChannelLedsToggle },
    { icon: "markListened", label: "Mark listened", on: p.markListened, toggle: p.onMarkListenedToggle },
  ];
  const vertical = p.layout === "vertical";
  return (
    <div className={vertical ? "flex flex-col items-center gap-1" : "flex flex-wrap gap-1"} data-proofreader-tools-main-toggles>
      {toggles.map((t) => (
        <button
          key={t.icon}
          type="button"
          aria-pressed={t.on}
          aria-label={t.label}
          title={t.label}
          onClick={t.toggle}
          className={`flex items-center gap-1 rounded border px-1.5 py-1 text-xs ${t.on ? "border-primary bg-primary/15" : "border-border"}`}
        >
          <ToolsIcon name={t.icon} />
          {!vertical && <span>{t.label}</span>}
        </button>
      ))}
    </div>
  );
}
