// The page's writers of the words, each named for what it does and each one call on the words'
// store (`WordsWriteBack.changeWords`) that says whether the history records it and when the words
// are stored. A tool's result is no undo step (the history carries it into its entries instead);
// an edit the user makes in the text is one.
import { carryRetimedWords } from "../realign/realignSelection";
import type { CommitWordsEdit } from "./commit";
import type { WordsWriteBack } from "./writeBack";
import { type EditorWord, wordKey } from "./words";

export function wordWritesOf(writeBack: WordsWriteBack) {
  const commitEdit: CommitWordsEdit = (next, record) => void writeBack.changeWords(next, { record });
  return {
    /** A step the history records, saved 1500 ms after the last change. */
    commitEdit,
    /** A change with no step of its own (cleared proof marks): saved 1500 ms after the last change. */
    onWordsChange: (next: EditorWord[]) => void writeBack.changeWords(next),
    /** A tool's result: no step, saved at once; resolves true when stored. */
    saveWordsNow: (next: EditorWord[], failureLog?: string) => writeBack.changeWords(next, { save: "now", failureLog }),
    /**
     * Times computed earlier from `base` join the list as it is now (words edited since keep
     * theirs) as a step, so undo and redo take them away and back; saved at once, true when stored.
     */
    saveRetimedWords: (base: readonly EditorWord[], retimed: readonly EditorWord[]) =>
      writeBack.changeWords(carryRetimedWords(base, retimed, writeBack.currentWords), {
        record: { editType: "FORMATTING_EDIT", description: "Applied realigned timings" },
        save: "now",
        retimed: new Set(retimed.map(wordKey)),
      }),
    /** Confirmations made while listening: no step, a pending save of their own. */
    keepConfirmations: (next: EditorWord[]) => void writeBack.changeWords(next, { save: "listened" }),
    flushConfirmations: () => writeBack.flushConfirmations(),
    /** The words with a segment's text as typed, before its commit: journalled only, once a frame. */
    journalTyping: (next: EditorWord[]) => writeBack.journalTyping(next),
  };
}
