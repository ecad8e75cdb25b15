// The edit history around the editor page's content: the page's store holds the history (it
// outlives every component, so a step committed while the page unmounts is still recorded);
// components inside read it with `useEditHistory`.
import { createContext, type ReactNode, useContext, useEffect, useMemo, useSyncExternalStore } from "react";
import type { ChannelLabel } from "../document/commit";
import type { EditorWord } from "../document/words";
import type { EditHistoryController } from "./editHistoryController";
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
  history: EditHistoryController;
  /** The channel labels of an edit that renamed channels, as it leaves them (undone: as they were). */
  onApplyChannelLabels?: (labels: ChannelLabel[]) => void;
  children: ReactNode;
}

export function EditHistoryProvider({ history, onApplyChannelLabels, children }: EditHistoryProviderProps) {
  useEffect(() => (onApplyChannelLabels ? history.takeChannelLabels(onApplyChannelLabels) : undefined), [history, onApplyChannelLabels]);
  const state = useSyncExternalStore(
    (notify) => history.subscribe(notify),
    () => history.current,
  );
  const value = useMemo<EditHistoryValue>(
    () => ({
      entries: state.entries,
      undoIndex: state.undoIndex,
      canUndo: state.undoIndex > 0,
      canRedo: state.undoIndex < state.entries.length,
      undo: () => history.undo(),
      redo: () => history.redo(),
    }),
    [state, history],
  );
  return <EditHistoryContext.Provider value={value}>{children}</EditHistoryContext.Provider>;
}

export function useEditHistory(): EditHistoryValue | null {
  return useContext(EditHistoryContext);
}
