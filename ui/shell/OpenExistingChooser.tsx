import { useSyncExternalStore } from "react";
import { useEscapeKey } from "../common/useEscapeKey";
import { getPendingOpenExistingChoice, resolveOpenExistingChoice, subscribeOpenExistingChoice } from "../zevuzoreduz/listening";

let snapshot = getPendingOpenExistingChoice();
let snapshotKey = "";
// A stable snapshot for React: a new object only when the question changes.
function currentQuestion() {
  const next = getPendingOpenExistingChoice();
  const key = next ? `${next.audioPath}\0${next.basename}` : "";
  if (key !== snapshotKey) {
    snapshotKey = key;
    snapshot = next;
  }
  return snapshot;
}

/** "Saved transcript found": open the saved work, or listen afresh (closing means listen). */
export function OpenExistingChooser() {
  const question = useSyncExternalStore(subscribeOpenExistingChoice, currentQuestion);
  const listenOnly = () => resolveOpenExistingChoice("listen-only");
  useEscapeKey(listenOnly, !!question);
  if (!question) return null;
  const card = "w-full rounded-lg border-2 border-border p-4 text-left hover:bg-muted";
  return (
    <div className="fixed inset-0 z-[1100] flex items-center justify-center bg-black/60 backdrop-blur-sm" onClick={listenOnly}>
      <div role="dialog" aria-modal="true" aria-labelledby="trm-existing-choice-title" className="w-full max-w-md rounded-lg border border-border bg-card p-5 text-card-foreground" onClick={(e) => e.stopPropagation()} data-open-existing>
        <div className="flex items-center justify-between">
          <h2 id="trm-existing-choice-title" className="text-lg font-semibold">
            Saved transcript found
          </h2>
          <button type="button" aria-label="Close" className="px-2 text-lg" onClick={listenOnly}>
            ×
          </button>
        </div>
        <p className="mt-2 text-sm text-muted-foreground">
          A transcript already exists next to {question.basename}. Open the saved work or start a fresh listen-only session.
        </p>
        <div className="mt-4 space-y-2">
          <button type="button" className={card} onClick={() => resolveOpenExistingChoice("open-existing")}>
            <span className="block font-semibold">Open saved work</span>
            <span className="block text-sm text-muted-foreground">Resume proofreading with audio and text together.</span>
          </button>
          <button type="button" className={card} onClick={listenOnly}>
            <span className="block font-semibold">Listen only</span>
            <span className="block text-sm text-muted-foreground">Start a new audio-only session. You can add text later.</span>
          </button>
        </div>
      </div>
    </div>
  );
}
