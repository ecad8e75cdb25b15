// The debug section's note on the word timing card, shown while word timings are on.
import { keyHint } from "../../common/appleKeys";

export function WordTimingHelp() {
  return (
    <p className="text-xs text-muted-foreground" data-word-timing-help>
      Word timing ({keyHint("⌘T")}): the <em>floating card</em> (bottom-right) shows word, start/end as <code>HH:MM:SS.mmm</code>, speaker, recorder channel (<code>Ch N</code>), who
      assigned the speaker (WhisperX, channel RMS, channel label, or manual edit), who set the timings, and playhead position. Hover <em>Speaker from</em> for pipeline
      strategy details. Right-click a selection: <em>Remove proof</em> clears emerald “heard” for that range without losing the rest.
    </p>
  );
}
