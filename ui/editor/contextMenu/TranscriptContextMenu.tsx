// The right-click menu over the transcript (and over the views' time ranges) and the floating
// "Format" list of the current selection. The actions are the page's; this decides when each is
// offered and what it is handed.
import { createContext, type MouseEvent as ReactMouseEvent, type ReactNode, useCallback, useContext, useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import type { TimeRange } from "../audio/audioSync";
import {
  notifyTextSelectionChanged,
  readTranscriptTextSelection,
  subscribeTextSelection,
  type TranscriptTextSelection,
} from "../segments/textSelectionRegistry";
import {
  channelOptionLabel,
  inspectorPayload,
  MENU_MAX_WIDTH_PX,
  MENU_MIN_WIDTH_PX,
  menuHeader,
  menuPosition,
  rightClickDecision,
  selectedMenuWords,
  timeRangeMenuSelection,
} from "./contextMenuModel";
import { FORMAT_ACTIONS, type FormatActionId, type FormatHandlers, INSPECT_LABEL, useFormatActionRunner } from "./formatActions";
import { WordJsonInspector } from "./WordJsonInspector";
import { askText } from "../../common/askDialog";

/** @public */
export interface TimeRangeMenuRequest {
  clientX: number;
  clientY: number;
  range: TimeRange;
}
type TimeRangeMenuOpener = (request: TimeRangeMenuRequest) => void;

const TimeRangeMenuContext = createContext<TimeRangeMenuOpener | undefined>(undefined);

/** The menu's opener for a time range, for the views inside the menu's area (none outside it). */
export function useTimeRangeMenuRequest(): TimeRangeMenuOpener | undefined {
  return useContext(TimeRangeMenuContext);
}

export interface TranscriptContextMenuProps extends FormatHandlers {
  localWords: readonly { word?: string; start: number; end?: number }[];
  onOpenSelectionPreview?(request: { range: TimeRange; anchor: { left: number; top: number } }): void;
  onRetranscribeMixRange?(range: TimeRange): unknown;
  onRetranscribeChannelRange?(channelIndex: number, range: TimeRange): unknown;
  retranscribeChannelOptions?: readonly { index: number; label: string }[];
  listenTrailEnabled?: boolean;
  onRemoveProofForRange?(range: TimeRange): unknown;
  onRenameSpeakerForTimeRange?(range: TimeRange, label: string): unknown;
  children: ReactNode;
}

interface OpenMenu {
  left: number;
  top: number;
  selection: TranscriptTextSelection;
}

const SPEAKER_PROMPT = "New speaker label for selected words (e.g. CH-1234):";
const PLAIN_TRANSCRIPT = '[data-proofreader-plain-transcript="true"]';
const viewSize = () => ({ width: window.innerWidth, height: window.innerHeight });

function textSelectedInPlainTranscript(): boolean {
  const selection = window.getSelection();
  if (!selection || selection.isCollapsed || selection.rangeCount === 0) return false;
  const node = selection.getRangeAt(0).commonAncestorContainer;
  const element = node instanceof Element ? node : node.parentElement;
  return !!element?.closest(PLAIN_TRANSCRIPT);
}

/** Whether the selection reader reports a selection, followed through its change notifications. */
function useSelectionPresent(): boolean {
  const [present, setPresent] = useState(() => !!readTranscriptTextSelection());
  useEffect(() => {
    const update = () => setPresent(!!readTranscriptTextSelection());
    update();
    return subscribeTextSelection(update);
  }, []);
  return present;
}

/** Closes on a mouse press outside `ref` (and on Escape when asked) while `open`. */
function useDismiss(open: boolean, ref: { current: HTMLElement | null }, close: () => void, escape: boolean) {
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (!ref.current?.contains(e.target as Node)) close();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") close();
    };
    document.addEventListener("mousedown", onDown, true);
    if (escape) document.addEventListener("keydown", onKey, true);
    return () => {
      document.removeEventListener("mousedown", onDown, true);
      document.removeEventListener("keydown", onKey, true);
    };
  }, [open, ref, close, escape]);
}

function ItemIcon({ busy }: { busy?: boolean }) {
  return (
    <span className={`inline-block w-4 text-center ${busy ? "animate-spin" : ""}`} aria-hidden="true">
      {busy ? "◌" : "›"}
    </span>
  );
}

function MenuItem(props: { label: string; onClick(): void; disabled?: boolean; busy?: boolean; title?: string }) {
  return (
    <button
      type="button"
      role="menuitem"
      className="flex w-full items-center gap-2 px-3 py-1 text-left text-sm hover:bg-muted disabled:opacity-50"
      disabled={props.disabled}
      title={props.title}
      aria-busy={props.busy || undefined}
      onClick={props.onClick}
    >
      <ItemIcon busy={props.busy} />
      {props.label}
    </button>
  );
}

const Separator = () => <div role="separator" className="my-1 border-t border-border" />;

export function TranscriptContextMenu(props: TranscriptContextMenuProps) {
  const { localWords, listenTrailEnabled = true, retranscribeChannelOptions = [] } = props;
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const [formatOpen, setFormatOpen] = useState(false);
  const [inspector, setInspector] = useState<unknown>(null);
  const menuRef = useRef<HTMLDivElement | null>(null);
  const formatRef = useRef<HTMLDivElement | null>(null);
  const wordsRef = useRef(localWords);
  wordsRef.current = localWords;
  const { busy, run } = useFormatActionRunner(props);
  const selectionPresent = useSelectionPresent();
  const closeMenu = useCallback(() => setMenu(null), []);
  const closeFormat = useCallback(() => setFormatOpen(false), []);
  useDismiss(!!menu, menuRef, closeMenu, true);
  useDismiss(formatOpen, formatRef, closeFormat, false);

  const openAt = useCallback((clientX: number, clientY: number, selection: TranscriptTextSelection) => {
    setMenu({ ...menuPosition(clientX, clientY, viewSize()), selection });
  }, []);

  const onContextMenu = (e: ReactMouseEvent<HTMLDivElement>) => {
    if (e.ctrlKey) return; // Ctrl + right-click edits the segment
    notifyTextSelectionChanged();
    const selection = readTranscriptTextSelection();
    const decision = rightClickDecision(selection, textSelectedInPlainTranscript());
    if (decision.suppressBrowserMenu) e.preventDefault();
    if (decision.open && selection) openAt(e.clientX, e.clientY, selection);
  };

  const requestTimeRangeMenu = useCallback<TimeRangeMenuOpener>(
    ({ clientX, clientY, range }) => {
      const selection = timeRangeMenuSelection(range, readTranscriptTextSelection(), wordsRef.current);
      if (selection) openAt(clientX, clientY, selection);
    },
    [openAt],
  );

  const inspect = (source: "contextMenu" | "floating", selection: TranscriptTextSelection) => {
    setInspector(inspectorPayload(source, selection, selectedMenuWords(localWords, selection)));
    setMenu(null);
    setFormatOpen(false);
  };
  const runFormat = (id: FormatActionId, selection: TranscriptTextSelection) =>
    void run(id, selection, () => {
      setMenu(null);
      setFormatOpen(false);
    });

  /** Inspect and the formatting actions over `selection`, as both menus list them. */
  const formatItems = (selection: TranscriptTextSelection | undefined, source: "contextMenu" | "floating") => {
    const noWords = !selection || selectedMenuWords(localWords, selection).length === 0;
    const item = (a: (typeof FORMAT_ACTIONS)[number]) =>
      a.bind(props) && (
        <MenuItem key={a.id} label={a.label} busy={busy.has(a.id)} disabled={noWords || busy.has(a.id)} onClick={() => selection && runFormat(a.id, selection)} />
      );
    const optional = FORMAT_ACTIONS.filter((a) => a.optional && a.bind(props));
    return (
      <>
        <MenuItem label={INSPECT_LABEL} disabled={noWords} onClick={() => selection && inspect(source, selection)} />
        {FORMAT_ACTIONS.filter((a) => !a.optional).map(item)}
        {optional.length > 0 && source === "contextMenu" && <Separator />}
        {optional.map(item)}
      </>
    );
  };

  const rangeItems = (selection: TranscriptTextSelection) => {
    const range = selection.timeRange;
    const then = (action: () => unknown) => () => {
      setMenu(null);
      void Promise.resolve(action()).catch((error) => console.warn("[tavik:fe] selection action failed", error));
    };
    const playGroup = props.onOpenSelectionPreview || props.onRetranscribeMixRange || props.onRetranscribeChannelRange;
    const proofGroup = props.onRemoveProofForRange || props.onRenameSpeakerForTimeRange;
    const changeSpeaker = async () => {
      setMenu(null);
      const answer = await askText({ message: SPEAKER_PROMPT, confirmLabel: "Change speaker" });
      const label = answer?.trim();
      if (!label) return;
      then(() => props.onRenameSpeakerForTimeRange?.(range, label))();
    };
    return (
      <>
        {playGroup && (
          <>
            {props.onOpenSelectionPreview && (
              <MenuItem label="Play selection (preview)" onClick={then(() => props.onOpenSelectionPreview?.({ range, anchor: { left: menu?.left ?? 0, top: menu?.top ?? 0 } }))} />
            )}
            {props.onRetranscribeMixRange && <MenuItem label="Retranscribe (mix)" onClick={then(() => props.onRetranscribeMixRange?.(range))} />}
            {props.onRetranscribeChannelRange &&
              retranscribeChannelOptions.map((option) => (
                <MenuItem key={option.index} label={channelOptionLabel(option)} onClick={then(() => props.onRetranscribeChannelRange?.(option.index, range))} />
              ))}
            <Separator />
          </>
        )}
        {proofGroup && (
          <>
            {props.onRemoveProofForRange && (
              <MenuItem
                label="Remove proof (clear green) for selection"
                disabled={!listenTrailEnabled}
                title={listenTrailEnabled ? undefined : "Turn on listen trail (ear icon) first"}
                onClick={then(() => props.onRemoveProofForRange?.(range))}
              />
            )}
            {props.onRenameSpeakerForTimeRange && <MenuItem label="Change speaker for selection…" onClick={() => void changeSpeaker()} />}
            <Separator />
          </>
        )}
      </>
    );
  };

  return (
    <TimeRangeMenuContext.Provider value={requestTimeRangeMenu}>
      <div className="relative" onContextMenu={onContextMenu} data-transcript-context-area>
        {selectionPresent && (
          <div ref={formatRef} className="sticky top-2 z-20 float-right ml-2" data-format-menu>
            <button
              type="button"
              className="rounded border border-border bg-card px-2 py-0.5 text-sm"
              title="Q&A and formatting actions for selection"
              aria-haspopup="menu"
              aria-expanded={formatOpen}
              onClick={() => setFormatOpen((o) => !o)}
            >
              Format
            </button>
            {formatOpen && (
              <div role="menu" aria-label="Format" className="absolute right-0 mt-1 w-64 rounded-md border border-border bg-card py-1 shadow-lg">
                {formatItems(readTranscriptTextSelection(), "floating")}
              </div>
            )}
          </div>
        )}
        {props.children}
      </div>
      {menu &&
        createPortal(
          <div
            ref={menuRef}
            role="menu"
            aria-label="Transcript selection"
            className="fixed z-[1000] rounded-md border border-border bg-card py-1 text-card-foreground shadow-xl"
            style={{ left: menu.left, top: menu.top, minWidth: MENU_MIN_WIDTH_PX, maxWidth: MENU_MAX_WIDTH_PX }}
            data-transcript-context-menu
          >
            <p className="px-3 py-1 text-xs text-muted-foreground" data-transcript-context-menu-header>
              {menuHeader(menu.selection)}
            </p>
            {rangeItems(menu.selection)}
            {formatItems(menu.selection, "contextMenu")}
          </div>,
          document.body,
        )}
      <WordJsonInspector open={inspector !== null} onClose={() => setInspector(null)} payload={inspector} title="Selection · word timings (JSON)" />
    </TimeRangeMenuContext.Provider>
  );
}
