import { useMemo } from "react";
import { browserSampleTranscript } from "../browserSample/browserSample";
import type { WordJson } from "../../pipeline/ts";

interface ChannelEntry {
  index: number;
  label: string;
}

/** The demonstration transcript's words and channels, until the editor can show them itself. */
export function BrowserSamplePreview() {
  const row = useMemo(browserSampleTranscript, []);
  const words = JSON.parse(row.rawJson ?? "[]") as WordJson[];
  const channels = JSON.parse(row.channelConfig ?? "[]") as ChannelEntry[];
  return (
    <div className="mt-4 grid gap-4 sm:grid-cols-2" data-browser-sample>
      <section>
        <h2 className="text-sm font-semibold">Words</h2>
        <ol className="mt-1 space-y-0.5 text-sm">
          {words.map((w) => (
            <li key={w.word} data-sample-word={w.word}>
              <span className="mr-2 font-mono text-muted-foreground">
                {w.start.toFixed(2)}–{w.end.toFixed(2)} s
              </span>
              {w.word} <span className="text-muted-foreground">(ch {(w.channel ?? 0) + 1})</span>
            </li>
          ))}
        </ol>
      </section>
      <section>
        <h2 className="text-sm font-semibold">Channels</h2>
        <ul className="mt-1 space-y-0.5 text-sm">
          {channels.map((c) => (
            <li key={c.index} data-sample-channel={c.label}>
              Ch {c.index + 1}: {c.label}
            </li>
          ))}
        </ul>
      </section>
    </div>
  );
}
