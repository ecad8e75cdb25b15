// The channel naming form's rules: which labels are placeholders the form may replace, the values
// it starts from, the suggestion it offers per field and the channels it hands back.
import type { ChannelLabelEntry } from "../document/speakerLabels";

/** Per channel index a suggested name, or nothing. */
export type SuggestedLabels = readonly (string | null | undefined)[];

const PLACEHOLDER_LABEL = /^(?:(?:channel|ch\.?|track|mic|speaker) *\d*|ch\d+)$/i;

const defaultChannelLabel = (index: number) => `Channel ${index + 1}`;

/** @public "Mic 2", "ch.3", "Track", "speaker 04": names a recorder gives, not names a user gave. */
export const isPlaceholderChannelLabel = (label: string) => PLACEHOLDER_LABEL.test(label.trim());

/** @public */
export function isReplaceableChannelLabel(label: string, index: number): boolean {
  const trimmed = label.trim();
  return trimmed === "" || trimmed === defaultChannelLabel(index) || isPlaceholderChannelLabel(trimmed);
}

/** @public The form's starting values: a suggestion replaces a replaceable label, a given name stays. */
export function seedChannelNames(channels: readonly ChannelLabelEntry[], suggested: SuggestedLabels): string[] {
  return channels.map((c) => {
    const suggestion = (suggested[c.index] ?? "").trim();
    return suggestion && isReplaceableChannelLabel(c.label, c.index) ? suggestion : c.label;
  });
}

/**
 * The form's values: what was typed for a channel (by its index) stays whatever the channel list
 * becomes; the other fields show the seeded name.
 */
export function channelNameValues(channels: readonly ChannelLabelEntry[], suggested: SuggestedLabels, typed: Readonly<Record<number, string>>): string[] {
  const seed = seedChannelNames(channels, suggested);
  return channels.map((c, i) => typed[c.index] ?? seed[i] ?? "");
}

/** @public The suggestion a field offers; none once the user typed a name of their own. */
export function channelNameSuggestion(value: string, index: number, suggested: SuggestedLabels): string | null {
  const suggestion = (suggested[index] ?? "").trim();
  if (!suggestion) return null;
  return value === "" || value === defaultChannelLabel(index) || value === suggestion ? suggestion : null;
}

/** @public The named channels: a blank field keeps the channel's old label. */
export function applyChannelNames<T extends ChannelLabelEntry>(channels: readonly T[], values: readonly string[]): T[] {
  return channels.map((c, i) => {
    const value = (values[i] ?? "").trim();
    return { ...c, label: value || c.label };
  });
}
