// Each channel's first words, as buttons that jump to where the channel starts speaking.
import { formatMinSec } from "../document/formatters";
import { useAudioSyncStable } from "./AudioSyncProvider";

export interface FirstWordsJumpListProps {
  channelConfig: readonly { index: number; label: string }[];
  firstWordsByChannel: Record<number, { start: number; text: string } | undefined>;
}

export function FirstWordsJumpList({ channelConfig, firstWordsByChannel }: FirstWordsJumpListProps) {
  const { seek } = useAudioSyncStable();
  const shown = channelConfig.filter((c) => firstWordsByChannel[c.index]);
  if (shown.length === 0) return <p className="text-sm text-muted-foreground">No per-channel first words detected in the transcript yet.</p>;
  return (
    <div className="rounded-md border border-border p-2 text-sm">
      <h3 className="font-semibold">First words — jump to channel start</h3>
      {shown.map((c) => {
        const first = firstWordsByChannel[c.index]!;
        return (
          <button
            key={c.index}
            type="button"
            className="block text-left"
            title={`${c.label}: "${first.text}" at ${formatMinSec(first.start)}`}
            onClick={() => seek(first.start, "first-words")}
          >
            {c.label} "{first.text}" {formatMinSec(first.start)}
          </button>
        );
      })}
    </div>
  );
}
