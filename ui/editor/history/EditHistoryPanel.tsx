// The "History" section: undo, redo, the counter, and the recorded edits newest first; a row with
// an anchor time seeks the playback there.
import { useAudioSyncStable } from "../audio/AudioSyncProvider";
import type { EditType } from "../document/commit";
import { useEditHistory } from "./EditHistoryProvider";
import { type EditHistoryEntry, historyCounterText } from "./historyModel";
import { keyHint } from "../../common/appleKeys";

const CHIP_CLASS: Partial<Record<EditType, string>> = {
  SEGMENT_SPLIT: "bg-violet-500/20 text-violet-300",
  SEGMENT_MERGE: "bg-violet-500/20 text-violet-300",
  SPEAKER_ASSIGNMENT: "bg-sky-500/20 text-sky-300",
  TEXT_CORRECTION: "bg-amber-500/20 text-amber-300",
  FORMATTING_EDIT: "bg-emerald-500/20 text-emerald-300",
};
const OTHER_CHIP = "bg-slate-500/20 text-slate-300";
const BUTTON = "rounded border border-border px-2 py-0.5 text-xs hover:bg-muted disabled:opacity-50";

function editTimeText(editTime: string): string {
  const at = new Date(editTime);
  if (Number.isNaN(at.getTime())) return editTime;
  return at.toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit", second: "2-digit" });
}

function EntryRow({ entry, current }: { entry: EditHistoryEntry; current: boolean }) {
  const { seek } = useAudioSyncStable();
  const anchor = entry.meta?.anchorSec;
  const seekable = typeof anchor === "number" && Number.isFinite(anchor);
  return (
    <li>
      <button
        type="button"
        className={`w-full rounded px-2 py-1 text-left text-xs ${seekable ? "hover:bg-muted" : "cursor-default"}`}
        data-edit-history-entry={entry.id}
        onClick={() => seekable && seek(anchor, "edit-history")}
      >
        <span className={`mr-2 rounded px-1.5 py-0.5 ${CHIP_CLASS[entry.editType] ?? OTHER_CHIP}`}>{String(entry.editType).replace(/_/g, " ").toLowerCase()}</span>
        <span className="mr-2 font-mono text-muted-foreground">{editTimeText(entry.editTime)}</span>
        {current && (
          <span className="mr-2 font-semibold text-sky-300" data-edit-history-current>
            current
          </span>
        )}
        <span>{entry.description}</span>
      </button>
    </li>
  );
}

export function EditHistoryPanel() {
  const history = useEditHistory();
  if (!history) return <p className="text-xs text-muted-foreground">Edit history unavailable.</p>;
  const newestFirst = history.entries.map((entry, index) => ({ entry, index })).reverse();
  return (
    <div className="text-sm" data-edit-history-panel>
      <div className="flex items-center gap-2">
        <button type="button" className={BUTTON} title={keyHint("Undo (⌘/Ctrl+Z)")} disabled={!history.canUndo} onClick={() => history.undo()}>
          Undo
        </button>
        <button type="button" className={BUTTON} title={keyHint("Redo (⌘/Ctrl+Shift+Z)")} disabled={!history.canRedo} onClick={() => history.redo()}>
          Redo
        </button>
        <span className="text-xs text-muted-foreground" data-edit-history-counter>
          {historyCounterText(history)}
        </span>
      </div>
      {newestFirst.length === 0 ? (
        <p className="mt-2 text-xs text-muted-foreground">
          Click a word and press Enter to split speakers, or edit text in a segment. Changes appear here and can be undone with {keyHint("⌘/Ctrl+Z")}.
        </p>
      ) : (
        <ol className="mt-2 overflow-y-auto" style={{ maxHeight: "min(420px, 50vh)" }}>
          {newestFirst.map(({ entry, index }) => (
            <EntryRow key={entry.id} entry={entry} current={index === history.undoIndex - 1} />
          ))}
        </ol>
      )}
    </div>
  );
}
