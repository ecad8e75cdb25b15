// The edit history around the editor page's content: one per opened transcript. Components inside
// read it with `useEditHistory`; it consumes the page's commits (`WordsEditCommits`), the one path
// every edit takes.
import { createContext, type ReactNode, useContext, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import type { ChannelLabel, WordsEditCommits } from "../document/commit";
import type { EditorWord } from "../document/words";
import { EditHistoryController } from "./editHistoryController";
import type { EditHistoryEntry } from "./historyModel";

export interface EditHistoryValue {
  entries: readonly EditHistoryEntry[];
  undoIndex: number;
  canUndo: boolean;
  canRedo: boolean;
  undo(): EditorWord[] | null;
  redo(): EditorWord[] | null;
}

const EditHistoryContext = createContext<EditHistoryValue | null>(null);

export interface EditHistoryProviderProps {
  /** The page's commits, which the history records. */
  commits: WordsEditCommits;
  currentWords: readonly EditorWord[];
  initialHistoryJson: unknown;
  onApplyWords: (words: EditorWord[]) => void;
  /** The channel labels of an edit that renamed channels, as it leaves them (undone: as they were). */
  onApplyChannelLabels?: (labels: ChannelLabel[]) => void;
  onPersistHistory: (json: string) => unknown;
  children: ReactNode;
}

export function EditHistoryProvider({ commits, currentWords, initialHistoryJson, onApplyWords, onApplyChannelLabels, onPersistHistory, children }: EditHistoryProviderProps) {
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
  useEffect(() => commits.consume((words, edit) => controller.commit(words, edit)), [commits, controller]);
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
      undo: () => controller.undo(),
      redo: () => controller.redo(),
    }),
    [state, controller],
  );
  return <EditHistoryContext.Provider value={value}>{children}</EditHistoryContext.Provider>;
}

export function useEditHistory(): EditHistoryValue | null {
  return useContext(EditHistoryContext);
}
