// The edit history around the editor page's content: one per opened transcript. Components inside
// read it with `useEditHistory`; editing code elsewhere reaches it through `commitWordsEditOrApply`,
// whose module-wide slot holds this provider's commit while it is mounted.
import { createContext, type ReactNode, useContext, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { type ChannelLabel, registerEditHistoryCommit, type WordsEdit } from "../document/commit";
import type { EditorWord } from "../document/words";
import { EditHistoryController } from "./editHistoryController";
import type { EditHistoryEntry } from "./historyModel";

export interface EditHistoryValue {
  entries: readonly EditHistoryEntry[];
  undoIndex: number;
  canUndo: boolean;
  canRedo: boolean;
  commitWordsEdit(nextWords: EditorWord[], edit: WordsEdit): EditorWord[];
  undo(): EditorWord[] | null;
  redo(): EditorWord[] | null;
}

const EditHistoryContext = createContext<EditHistoryValue | null>(null);

export interface EditHistoryProviderProps {
  currentWords: readonly EditorWord[];
  initialHistoryJson: unknown;
  onApplyWords: (words: EditorWord[]) => void;
  /** The channel labels of an edit that renamed channels, as it leaves them (undone: as they were). */
  onApplyChannelLabels?: (labels: ChannelLabel[]) => void;
  onPersistHistory: (json: string) => unknown;
  children: ReactNode;
}

export function EditHistoryProvider({ currentWords, initialHistoryJson, onApplyWords, onApplyChannelLabels, onPersistHistory, children }: EditHistoryProviderProps) {
  const callbacks = useRef({ onApplyWords, onApplyChannelLabels, onPersistHistory });
  callbacks.current = { onApplyWords, onApplyChannelLabels, onPersistHistory };
  // the words and the stored history as they are when the provider mounts
  const [controller] = useState(
    () =>
      new EditHistoryController(initialHistoryJson, currentWords, {
        applyWords: (words, channelLabels) => {
          if (channelLabels) callbacks.current.onApplyChannelLabels?.(channelLabels);
          callbacks.current.onApplyWords(words);
        },
        persistHistory: (json) => callbacks.current.onPersistHistory(json),
      }),
  );
  useEffect(() => () => controller.dispose(), [controller]);
  const state = useSyncExternalStore(
    (notify) => controller.subscribe(notify),
    () => controller.current,
  );
  const value = useMemo<EditHistoryValue>(
    () => ({
      entries: state.entries,
      undoIndex: state.undoIndex,
      canUndo: state.undoIndex > 0,
      canRedo: state.undoIndex < state.entries.length,
      commitWordsEdit: (next, edit) => controller.commit(next, edit),
      undo: () => controller.undo(),
      redo: () => controller.redo(),
    }),
    [state, controller],
  );
  // registered again with every new value; a newer provider's registration is never cleared here
  useEffect(() => registerEditHistoryCommit((words, edit) => value.commitWordsEdit(words, edit)), [value]);
  return <EditHistoryContext.Provider value={value}>{children}</EditHistoryContext.Provider>;
}

export function useEditHistory(): EditHistoryValue | null {
  return useContext(EditHistoryContext);
}
