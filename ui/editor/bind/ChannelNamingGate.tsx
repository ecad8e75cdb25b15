// "Name each channel": the small form that labels the recorder tracks before a transcription.
import { useMemo, useState } from "react";
import type { ChannelLabelEntry } from "../document/speakerLabels";
import { applyChannelNames, channelNameSuggestion, channelNameValues, type SuggestedLabels } from "./channelNaming";

export interface ChannelNamingGateProps<T extends ChannelLabelEntry> {
  channels: readonly T[];
  suggestedLabels: SuggestedLabels;
  primaryLabel: string;
  skipLabel?: string;
  applyDisabled?: boolean;
  onApply: (channels: T[]) => void;
  onSkip?: () => void;
}

export function ChannelNamingGate<T extends ChannelLabelEntry>({ channels, suggestedLabels, primaryLabel, skipLabel, applyDisabled, onApply, onSkip }: ChannelNamingGateProps<T>) {
  // what was typed, by channel index: a change of the channel list during set-up keeps it
  const [typed, setTyped] = useState<Readonly<Record<number, string>>>({});
  const values = useMemo(() => channelNameValues(channels, suggestedLabels, typed), [channels, suggestedLabels, typed]);
  const suggestionOf = (i: number) => channelNameSuggestion(values[i] ?? "", channels[i].index, suggestedLabels);
  const anySuggestion = channels.some((c) => (suggestedLabels[c.index] ?? "").trim() !== "");
  const set = (i: number, value: string) => setTyped((current) => ({ ...current, [channels[i].index]: value }));
  const complete = values.length === channels.length && values.every((v) => v.trim() !== "");
  return (
    <div className="space-y-2 rounded border border-border p-3" data-channel-naming>
      <h3 className="text-sm font-semibold">Name each channel</h3>
      <p className="text-xs text-muted-foreground">Label each recorder track before transcription starts — speaker names in the draft will match these labels.</p>
      {anySuggestion && (
        <button
          type="button"
          className="text-xs underline"
          onClick={() => setTyped((current) => ({ ...current, ...Object.fromEntries(channels.map((c, i) => [c.index, (suggestedLabels[c.index] ?? "").trim() || values[i]])) }))}
        >
          Use all suggested names
        </button>
      )}
      {channels.map((c, i) => {
        const suggestion = (suggestedLabels[c.index] ?? "").trim();
        const offered = suggestionOf(i);
        return (
          <label key={c.index} className="block text-sm">
            <span className="block text-xs font-medium">{`Channel ${c.index + 1}`}</span>
            <input
              className="w-full rounded border border-border px-2 py-1"
              value={values[i] ?? ""}
              placeholder={suggestion || `e.g. Prosecutor, Witness ${c.index + 1}`}
              onChange={(e) => set(i, e.target.value)}
              data-channel-name={c.index}
            />
            {offered && values[i] !== offered && (
              <button type="button" className="text-xs underline" onClick={() => set(i, offered)}>
                {`Use suggested: ${offered}`}
              </button>
            )}
          </label>
        );
      })}
      <div className="flex gap-2">
        {onSkip && (
          <button type="button" className="rounded border border-border px-2 py-1 text-sm" onClick={onSkip}>
            {skipLabel}
          </button>
        )}
        <button
          type="button"
          className="rounded bg-primary px-2 py-1 text-sm text-primary-foreground"
          disabled={!complete || applyDisabled}
          onClick={() => onApply(applyChannelNames(channels, values))}
        >
          {primaryLabel}
        </button>
      </div>
    </div>
  );
}
