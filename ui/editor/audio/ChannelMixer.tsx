// The mixer's body: per channel a gain strip with its level meter and an on/off button, as
// compact columns or as expanded cards with activity lights below them.
import type { KeyboardEvent, MouseEvent, TouchEvent } from "react";
import { ledAppearance, type SliderCommit } from "./channelMixerLevels";
import type { ChannelConfigEntry, ChannelListUpdate } from "./multiChannelRules";
import { useChannelSliderSessions } from "./useChannelSliderSessions";
import { channelColor } from "./waveformPrimitives";

const OFF_TEXT = "#64748b";
const OFF_METER = "#475569";

type Sessions = ReturnType<typeof useChannelSliderSessions>;

const setEntry = (list: readonly ChannelConfigEntry[], index: number, change: Partial<ChannelConfigEntry>) =>
  list.map((c) => (c.index === index ? { ...c, ...change } : c));
const muteTitle = (c: ChannelConfigEntry) => `${c.enabled ? "Mute" : "Unmute"} ${c.label}`;

function ChannelGainStrip(props: {
  channel: ChannelConfigEntry;
  level: number;
  isPlaying: boolean;
  onVolumeChange: (volume: number) => void;
  sessions: Sessions;
}) {
  const { channel: c, level, isPlaying, sessions } = props;
  const color = channelColor(c.index);
  const begin = () => sessions.beginSliderSession(c.index, c.volume);
  const value = (el: HTMLInputElement) => Number(el.value);
  const onMouseUp = (e: MouseEvent<HTMLInputElement>) => sessions.commitSliderSession(c.index, value(e.currentTarget), { x: e.clientX, y: e.clientY });
  const onTouchEnd = (e: TouchEvent<HTMLInputElement>) => {
    const t = e.changedTouches[0];
    sessions.commitSliderSession(c.index, value(e.currentTarget), t ? { x: t.clientX, y: t.clientY } : sessions.anchorFromSliderElement(e.currentTarget));
  };
  const onKeyUp = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key.startsWith("Arrow") || e.key === "Enter") sessions.commitSliderSession(c.index, value(e.currentTarget), sessions.anchorFromSliderElement(e.currentTarget));
  };
  const fill = (c.volume / 2) * 100;
  return (
    <div className="flex w-full flex-col gap-0.5" data-channel-gain-strip={c.index}>
      <input
        type="range"
        min={0}
        max={2}
        step={0.01}
        value={c.volume}
        aria-label={`Volume for ${c.label}`}
        title={`${c.label} (${Math.round(c.volume * 100)}%)`}
        className="h-1.5 w-full cursor-pointer appearance-none rounded"
        style={{ background: `linear-gradient(to right, ${color} 0%, ${color}33 ${fill}%, transparent ${fill}%)` }}
        onPointerDown={begin}
        onTouchStart={begin}
        onFocus={begin}
        onChange={(e) => {
          begin();
          props.onVolumeChange(Math.min(2, Math.max(0, value(e.currentTarget))));
        }}
        onMouseUp={onMouseUp}
        onTouchEnd={onTouchEnd}
        onKeyUp={onKeyUp}
      />
      <div className="h-[2px] w-full rounded bg-muted" aria-hidden="true">
        <div
          className="h-full rounded"
          data-channel-meter={c.index}
          style={{
            width: `${Math.min(1, Math.max(0, level)) * 100}%`,
            backgroundColor: c.enabled ? color : OFF_METER,
            opacity: !c.enabled ? 0.25 : isPlaying ? 1 : 0.55,
          }}
        />
      </div>
    </div>
  );
}

function ChannelMuteButton({ channel: c, onToggle }: { channel: ChannelConfigEntry; onToggle: () => void }) {
  return (
    <button type="button" className="rounded border border-border px-1.5 text-xs" title={muteTitle(c)} aria-pressed={c.enabled} onClick={onToggle}>
      {c.enabled ? "On" : "Off"}
    </button>
  );
}

function ChannelActivityLeds({ channels, levels, dominantChannel }: { channels: readonly ChannelConfigEntry[]; levels: readonly number[] | null; dominantChannel: number | null }) {
  return (
    <div className="flex items-center gap-2" role="group" aria-label="Per-channel volume detected" data-channel-activity-leds>
      {channels.map((c) => {
        if (!c.enabled) return <span key={c.index} className="inline-block h-2 w-2 rounded-full" style={{ backgroundColor: OFF_METER, opacity: 0.25 }} title={`${c.label} (off)`} />;
        const level = Math.min(1, Math.max(0, levels?.[c.index] ?? 0));
        const dominant = dominantChannel === c.index;
        const look = ledAppearance(level, dominant);
        const color = channelColor(c.index);
        return (
          <span
            key={c.index}
            className="inline-block h-2 w-2 rounded-full"
            data-channel-led={c.index}
            data-speaking={dominant ? "true" : undefined}
            style={{ backgroundColor: color, opacity: look.opacity, transform: `scale(${look.scale})`, boxShadow: look.glowPx === null ? undefined : `0 0 ${look.glowPx}px ${color}` }}
            title={`${c.label} · ${Math.round(level * 100)}%${dominant ? " · speaking" : ""}`}
          />
        );
      })}
    </div>
  );
}

export interface ChannelMixerProps {
  channelConfig: readonly ChannelConfigEntry[];
  onChannelConfigChange: (update: ChannelListUpdate) => void;
  displayLevels: readonly number[] | null;
  dominantChannel: number | null;
  isPlaying: boolean;
  variant: "compact" | "expanded";
  showActivityLeds: boolean;
  onChannelVolumeCommit?: (commit: SliderCommit) => void;
}

export function ChannelMixer(props: ChannelMixerProps) {
  const { channelConfig: list, onChannelConfigChange: change, displayLevels, isPlaying } = props;
  const sessions = useChannelSliderSessions(props.onChannelVolumeCommit);
  const toggle = (c: ChannelConfigEntry) => change((current) => setEntry(current, c.index, { enabled: !c.enabled }));
  const strip = (c: ChannelConfigEntry) => (
    <ChannelGainStrip channel={c} level={displayLevels?.[c.index] ?? 0} isPlaying={isPlaying} sessions={sessions} onVolumeChange={(volume) => change((current) => setEntry(current, c.index, { volume }))} />
  );
  if (props.variant === "compact") {
    return (
      <div className="grid gap-2" style={{ gridTemplateColumns: `repeat(${Math.max(1, list.length)}, minmax(0, 1fr))` }} data-channel-mixer="compact">
        {list.map((c) => (
          <div key={c.index} className="flex min-w-0 flex-col items-center gap-1">
            <span className="max-w-full truncate text-[10px] font-medium" title={c.label} style={{ color: c.enabled ? channelColor(c.index) : OFF_TEXT }} data-channel-mixer-label>
              {c.label}
            </span>
            <button
              type="button"
              className={`relative px-1.5 text-xs ${c.enabled ? "" : "line-through"}`}
              title={muteTitle(c)}
              aria-pressed={c.enabled}
              onClick={() => toggle(c)}
            >
              {c.enabled && <span className="absolute inset-y-0 left-0 w-[2px]" style={{ backgroundColor: channelColor(c.index) }} />}
              {c.index + 1}
            </button>
            {strip(c)}
          </div>
        ))}
      </div>
    );
  }
  return (
    <div className="flex flex-col gap-2" data-channel-mixer="expanded">
      {list.map((c) => (
        <div key={c.index} className="rounded border border-border p-2" style={{ borderLeft: `3px solid ${channelColor(c.index)}`, borderLeftColor: c.enabled ? channelColor(c.index) : `${channelColor(c.index)}55` }}>
          <div className="flex items-center justify-between gap-2">
            <div className="min-w-0">
              <div className="truncate text-sm font-medium" style={{ color: c.enabled ? channelColor(c.index) : OFF_TEXT }}>
                {c.label}
              </div>
              <div className="text-xs text-muted-foreground">Channel {c.index + 1}</div>
            </div>
            <ChannelMuteButton channel={c} onToggle={() => toggle(c)} />
          </div>
          {strip(c)}
        </div>
      ))}
      {props.showActivityLeds && <ChannelActivityLeds channels={list} levels={displayLevels} dominantChannel={props.dominantChannel} />}
    </div>
  );
}
