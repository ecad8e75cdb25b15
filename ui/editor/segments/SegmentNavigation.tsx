// The segment editing context of one transcript view: which block is active, which one is being
// edited (at most one), where the caret goes when editing starts, the block text selection across
// the registered editors, and the pending speaker rename of a handoff.
import { createContext, type ReactNode, useContext, useState, useSyncExternalStore } from "react";
import type { ClickPoint } from "./clickRules";

export interface BlockTextSelection {
  blockIndex: number;
  startTokenInBlock: number;
  endTokenInBlock: number;
}

/** What a mounted segment editor offers the context. */
export interface SegmentEditorHandle {
  /** Focuses the editor with the caret at the start or end of its text. */
  focusEdge(where: "start" | "end"): void;
  /** The editor's own selection as token indices, with whether it is collapsed. */
  readSelection(): (Omit<BlockTextSelection, "blockIndex"> & { collapsed: boolean }) | undefined;
  /** The document selection inside the editor's root as token indices, when it is not empty. */
  readDomSelection(): Omit<BlockTextSelection, "blockIndex"> | undefined;
}

export type PendingEdit =
  | { kind: "point"; point: ClickPoint }
  | { kind: "token"; tokenIndexInBlock: number; initialKey?: string }
  | { kind: "edge"; where: "start" | "end" };

interface PendingSpeakerRename {
  blockIndex: number;
  suggestedLabel: string;
}

interface Snapshot {
  activeBlockIndex: number | null;
  editingBlockIndex: number | null;
  pendingSpeakerRename: PendingSpeakerRename | null;
}

export class SegmentNavigation {
  blockCount: number;
  private editors = new Map<number, SegmentEditorHandle>();
  private snapshot: Snapshot = { activeBlockIndex: null, editingBlockIndex: null, pendingSpeakerRename: null };
  private pending: PendingEdit | null = null;
  private hydrationRequester: ((index: number) => void) | null = null;
  private listeners = new Set<() => void>();

  constructor(blockCount: number) {
    this.blockCount = blockCount;
  }

  readonly subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
  readonly getSnapshot = () => this.snapshot;

  private set(patch: Partial<Snapshot>): void {
    const next = { ...this.snapshot, ...patch };
    if (
      next.activeBlockIndex === this.snapshot.activeBlockIndex &&
      next.editingBlockIndex === this.snapshot.editingBlockIndex &&
      next.pendingSpeakerRename === this.snapshot.pendingSpeakerRename
    )
      return;
    this.snapshot = next;
    for (const listener of [...this.listeners]) listener();
  }

  get activeBlockIndex() {
    return this.snapshot.activeBlockIndex;
  }
  get editingBlockIndex() {
    return this.snapshot.editingBlockIndex;
  }
  get pendingSpeakerRename() {
    return this.snapshot.pendingSpeakerRename;
  }

  registerEditor(index: number, editor: SegmentEditorHandle): void {
    this.editors.set(index, editor);
  }

  /** Unregisters only while `editor` is still the one registered for the block. */
  unregisterEditor(index: number, editor?: SegmentEditorHandle): void {
    if (!editor || this.editors.get(index) === editor) this.editors.delete(index);
  }

  hasEditor(index: number): boolean {
    return this.editors.has(index);
  }

  focusBlock(index: number, where: "start" | "end"): void {
    const editor = this.editors.get(index);
    if (!editor) return;
    if (this.snapshot.editingBlockIndex === index) {
      editor.focusEdge(where);
      this.set({ activeBlockIndex: index });
      return;
    }
    this.pending = { kind: "edge", where };
    this.set({ activeBlockIndex: index, editingBlockIndex: index });
  }

  navigateToAdjacentBlock(index: number, direction: "prev" | "next"): boolean {
    const target = direction === "prev" ? index - 1 : index + 1;
    if (target < 0 || target >= this.blockCount || !this.editors.has(target)) return false;
    this.focusBlock(target, direction === "prev" ? "end" : "start");
    return true;
  }

  notifyFocus(index: number): void {
    this.set({ activeBlockIndex: index });
  }

  notifyBlur(index: number): void {
    if (this.snapshot.activeBlockIndex === index) this.set({ activeBlockIndex: null });
  }

  requestEdit(index: number, point?: ClickPoint): void {
    this.pending = point ? { kind: "point", point } : null;
    this.set({ activeBlockIndex: index, editingBlockIndex: index });
  }

  requestEditAtToken(index: number, tokenIndexInBlock: number, initialKey?: string): void {
    this.requestHydrationForBlock(index);
    this.pending = { kind: "token", tokenIndexInBlock, initialKey };
    this.set({ activeBlockIndex: index, editingBlockIndex: index });
  }

  exitEdit(index?: number): void {
    if (index !== undefined && index !== this.snapshot.editingBlockIndex) return;
    this.pending = null;
    this.set({ editingBlockIndex: null });
  }

  /** The pending point, once; a token or edge intent stays pending. */
  takePendingEditPoint(): ClickPoint | undefined {
    if (this.pending?.kind !== "point") return undefined;
    const { point } = this.pending;
    this.pending = null;
    return point;
  }

  takePendingEditIntent(): PendingEdit | null {
    const pending = this.pending;
    this.pending = null;
    return pending;
  }

  peekPendingEdit(): PendingEdit | null {
    return this.pending;
  }

  registerHydrationRequester(requester: ((index: number) => void) | null): void {
    this.hydrationRequester = requester;
  }

  requestHydrationForBlock(index: number): void {
    this.hydrationRequester?.(index);
  }

  readTextSelection(): BlockTextSelection | undefined {
    const { editingBlockIndex, activeBlockIndex } = this.snapshot;
    const order = [editingBlockIndex, activeBlockIndex, ...this.editors.keys()].filter(
      (i, k, all): i is number => typeof i === "number" && this.editors.has(i) && all.indexOf(i) === k,
    );
    let collapsed: BlockTextSelection | undefined;
    for (const blockIndex of order) {
      const editor = this.editors.get(blockIndex)!;
      const own = editor.readSelection();
      if (own && !own.collapsed) return { blockIndex, startTokenInBlock: own.startTokenInBlock, endTokenInBlock: own.endTokenInBlock };
      const dom = editor.readDomSelection();
      if (dom) return { blockIndex, ...dom };
      if (own && !collapsed) collapsed = { blockIndex, startTokenInBlock: own.startTokenInBlock, endTokenInBlock: own.endTokenInBlock };
    }
    return collapsed;
  }

  requestSpeakerRename(index: number, label: string): void {
    this.set({ pendingSpeakerRename: { blockIndex: index, suggestedLabel: label.trim() || "Other" } });
  }

  clearSpeakerRename(): void {
    this.set({ pendingSpeakerRename: null });
  }
}

const NavigationContext = createContext<SegmentNavigation | null>(null);

export function SegmentNavigationProvider({ blockCount, children }: { blockCount: number; children: ReactNode }) {
  const [navigation] = useState(() => new SegmentNavigation(blockCount));
  // eslint-disable-next-line react-hooks/immutability -- the navigation is the page's own mutable store, not React state; only key handlers read the count
  navigation.blockCount = blockCount;
  return <NavigationContext.Provider value={navigation}>{children}</NavigationContext.Provider>;
}

/** The context, or null outside a provider (a lone segment is simply editable). */
export function useSegmentNavigation(): SegmentNavigation | null {
  return useContext(NavigationContext);
}

const noSubscription = () => () => {};

/** One value of the context's state; the caller re-renders only when that value changes. */
export function useSegmentNavigationValue<T>(select: (snapshot: Snapshot) => T, fallback: T): T {
  const navigation = useContext(NavigationContext);
  return useSyncExternalStore(navigation?.subscribe ?? noSubscription, () => (navigation ? select(navigation.getSnapshot()) : fallback));
}
