// One block's words as a small plain-text editor. Idle it shows decorated words and turns clicks
// into seeks or edit requests; editing, it keeps the typed text as provisional words and commits
// them 400 ms after the last change or when it loses focus.
import { LexicalComposer } from "@lexical/react/LexicalComposer";
import { useLexicalComposerContext } from "@lexical/react/LexicalComposerContext";
import { ContentEditable } from "@lexical/react/LexicalContentEditable";
import { LexicalErrorBoundary } from "@lexical/react/LexicalErrorBoundary";
import { HistoryPlugin } from "@lexical/react/LexicalHistoryPlugin";
import { PlainTextPlugin } from "@lexical/react/LexicalPlainTextPlugin";
import {
  $getRoot,
  $getSelection,
  $isRangeSelection,
  BLUR_COMMAND,
  COMMAND_PRIORITY_CRITICAL,
  COMMAND_PRIORITY_LOW,
  FOCUS_COMMAND,
  HISTORY_MERGE_TAG,
  KEY_DOWN_COMMAND,
  type LexicalEditor,
  SELECTION_CHANGE_COMMAND,
} from "lexical";
import { type MouseEvent, useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { PeaksLike } from "../../alignment/types";
import { DelayedWrite } from "../document/pendingWrites";
import { wordIndexAtCharOffset } from "../document/textPositions";
import type { EditorWord } from "../document/words";
import { caretOffsetFromPoint, type ClickPoint, clickIntent, PendingClick, textOffsetWithin } from "./clickRules";
import { caretAnchor, SpacePairs, useDoubleSpacePrompt } from "./DoubleSpacePrompt";
import { isCtrlHoverSelecting } from "./interactionGuards";
import { $buildSegmentContent, $caretState, $selectCharOffset, $textNodes, SEGMENT_PARAGRAPH_CLASS, tokenStyle } from "./segmentContent";
import { type SegmentEditorHandle, useSegmentNavigation, useSegmentNavigationValue } from "./SegmentNavigation";
import { segmentDecorations, type SegmentDecorationInput, timeSpacingMargins } from "./segmentDecorations";
import { retimeSegmentText, sameSegmentText } from "./segmentText";
import { keyHint } from "../../common/appleKeys";

const SEGMENT_TOOLTIP =
  keyHint("Click to seek while paused · click while playing to edit · ⌘/Ctrl+click or double-click to edit · Space play/pause when not editing (Esc to save)");
const COMMIT_DELAY_MS = 400;
/**
 * Keystrokes closer together than this are one step of the segment's own undo. It may not exceed
 * the commit delay: a pause that commits the typing then always ends the step, so the segment's
 * undo never takes back an edit already committed (that belongs to the page's history).
 */
const TYPING_UNDO_STEP_MS = COMMIT_DELAY_MS;
const REFRESH_MS = 100;
const OWN_UPDATE = "tavik-segment-own";
const TRANSCRIPT_VIEW = '[data-proofreader-unified-transcript="true"]';
const EDIT_MODE_BAR = "[data-proofreader-edit-mode-bar]";

interface WordClickDetails {
  blockFirstWordStart: number;
  blockIndex: number;
  word: string;
  tokenIndexInBlock: number;
}

export type OnWordClick = (event: MouseEvent | { clientX: number; clientY: number; shiftKey?: boolean }, start: number, end: number, details: WordClickDetails) => void;

export interface ProofreadSegmentProps extends Omit<SegmentDecorationInput, "words"> {
  segmentKey: string;
  words: readonly EditorWord[];
  speaker: string;
  rowStart: number;
  rowEnd: number;
  blockIndex: number;
  onWordsChange(words: EditorWord[]): void;
  onProvisionalWords?(words: EditorWord[]): void;
  peaks?: PeaksLike | null;
  onWordClick?: OnWordClick;
  onEnterSplit?(split: { bodyText: string; caretCharOffset: number }): void;
  doubleSpacePlayPause?: boolean;
  isPlaying?: boolean;
  play?(origin: string): void;
  pause?(origin: string): void;
  className?: string;
  unifiedSurface?: boolean;
}

export function ProofreadSegment(props: ProofreadSegmentProps) {
  return <SegmentInstance key={props.segmentKey} {...props} />;
}

function SegmentInstance(props: ProofreadSegmentProps) {
  const navigation = useSegmentNavigation();
  const initialConfig = useMemo(
    () => ({
      namespace: `ProofreadSegment-${props.segmentKey}`,
      theme: { paragraph: SEGMENT_PARAGRAPH_CLASS },
      onError: (error: Error) => console.error("[tavik:fe] segment editor error", error),
      editable: !navigation,
      editorState: () => $buildSegmentContent(props.words, timeSpacingMargins(props.words, !!props.timeSpaced)),
    }),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- created once per segment key: the component is keyed by it
    [],
  );
  return (
    <LexicalComposer initialConfig={initialConfig}>
      <SegmentBody {...props} />
    </LexicalComposer>
  );
}

const readText = (editor: LexicalEditor) => editor.getEditorState().read(() => $getRoot().getTextContent());
const readCaret = (editor: LexicalEditor) => editor.getEditorState().read(() => $caretState());

/**
 * The caret as the web view has it now: a key pressed right after another can arrive before the
 * framework has read the previous key's caret move.
 */
function liveCaret(editor: LexicalEditor) {
  const root = editor.getRootElement();
  const selection = globalThis.getSelection?.();
  if (root && selection && selection.rangeCount > 0 && selection.anchorNode && selection.focusNode && root.contains(selection.anchorNode) && root.contains(selection.focusNode)) {
    const a = textOffsetWithin(root, selection.anchorNode, selection.anchorOffset);
    const f = textOffsetWithin(root, selection.focusNode, selection.focusOffset);
    if (a !== undefined && f !== undefined) return { start: Math.min(a, f), end: Math.max(a, f), collapsed: selection.isCollapsed, length: readText(editor).length };
  }
  return readCaret(editor);
}

function SegmentBody(props: ProofreadSegmentProps) {
  const [editor] = useLexicalComposerContext();
  const navigation = useSegmentNavigation();
  const { blockIndex } = props;
  const editing = useSegmentNavigationValue((s) => s.editingBlockIndex === blockIndex, true);
  const openPrompt = useDoubleSpacePrompt();
  const [focused, setFocused] = useState(false);
  const [hasTextSelection, setHasTextSelection] = useState(false);

  const propsRef = useRef(props);
  propsRef.current = props;
  const focusedRef = useRef(false);
  const selectionRef = useRef(false);
  const provisionalRef = useRef<EditorWord[] | null>(null);
  const lastTextRef = useRef(readText(editor));
  const shownWordsRef = useRef(props.words);
  // typing commits when it pauses, and at once when the segment goes away or the window closes
  const commitRef = useRef<() => void>(() => {});
  const commitLater = useMemo(() => new DelayedWrite(() => commitRef.current(), COMMIT_DELAY_MS), []);
  const spacePairs = useMemo(() => new SpacePairs(), []);
  const rootRef = useRef<HTMLDivElement | null>(null);
  const pendingClick = useMemo(() => new PendingClick(), []);
  const paintSignature = useRef("");
  const painting = useRef(false);
  const repaint = useRef(false);
  const editingRef = useRef(editing);
  editingRef.current = editing;

  const markFocused = useCallback(() => {
    if (focusedRef.current) return;
    focusedRef.current = true;
    setFocused(true);
    navigation?.notifyFocus(propsRef.current.blockIndex);
  }, [navigation]);
  /**
   * The root can already hold the focus when it turns editable (a press on the idle text focuses
   * it), and the framework reports no focus then: the focused root counts as a focus.
   */
  const syncFocus = useCallback(() => {
    const root = editor.getRootElement();
    if (!focusedRef.current && root && editor.isEditable() && root.ownerDocument.activeElement === root) markFocused();
    return focusedRef.current;
  }, [editor, markFocused]);

  const displayWords = () => (focusedRef.current && provisionalRef.current ? provisionalRef.current : propsRef.current.words);


  const rebuild = (words: readonly EditorWord[]) => {
    shownWordsRef.current = words;
    paintSignature.current = "";
    editor.update(() => $buildSegmentContent(words, timeSpacingMargins(words, !!propsRef.current.timeSpaced)), { tag: [HISTORY_MERGE_TAG, OWN_UPDATE], discrete: true });
    lastTextRef.current = readText(editor);
  };

  /** Commits the editor's text, or `text` when given (the text as it was when the segment was left). */
  const commit = (text = readText(editor)) => {
    commitLater.cancel();
    const p = propsRef.current;
    const next = retimeSegmentText(text, p.words, { speaker: p.speaker, peaks: p.peaks });
    if (sameSegmentText(next, p.words)) return;
    p.onWordsChange(next);
  };
  commitRef.current = () => commit();

  const paint = () => {
    if (painting.current) {
      repaint.current = true;
      return;
    }
    const p = propsRef.current;
    if (!focusedRef.current) {
      const count = editor.getEditorState().read(() => $textNodes().length);
      const words = p.words;
      if (count !== Math.max(1, words.length) || !sameSegmentText(shownWordsRef.current, words)) rebuild(words);
    }
    const root = editor.getRootElement();
    if (!root) return;
    const text = readText(editor);
    const nodes = editor.getEditorState().read(() => $textNodes().map((n) => ({ key: n.getKey(), text: n.getTextContent(), style: n.getStyle() })));
    const paints = segmentDecorations({ ...p, words: displayWords(), hasTextSelection: selectionRef.current }, text, nodes.map((n) => n.text));
    nodes.forEach((n, i) => {
      const element = editor.getElementByKey(n.key);
      if (!element) return;
      for (const [name, value] of Object.entries(paints[i].attributes)) {
        if (value === undefined) element.removeAttribute(name);
        else element.setAttribute(name, value);
      }
    });
    // a segment that stops painting live falls back to the default style once (its flags are empty)
    const signature = paints.map((x) => x.style).join("|");
    if (signature === paintSignature.current || (focusedRef.current && selectionRef.current)) return;
    paintSignature.current = signature;
    painting.current = true;
    editor.update(
      () => {
        $textNodes().forEach((node, i) => {
          const style = tokenStyle(paints[i].style, i, paints[i].marginPx);
          if (node.getStyle() !== style) node.setStyle(style);
        });
      },
      { tag: [HISTORY_MERGE_TAG, OWN_UPDATE], discrete: true },
    );
    queueMicrotask(() => {
      painting.current = false;
      // a paint asked for while this one held the guard (a second commit in the same task, as when
      // one render's effects are flushed just before the next) runs now, not at the next refresh
      if (repaint.current) {
        repaint.current = false;
        paintRef.current();
      }
    });
  };
  const paintRef = useRef(paint);
  paintRef.current = paint;

  /**
   * Leaving the segment: it commits at once and shows the display words again. Run on blur, and
   * when the block stops being edited while focused (a read-only editor reports no blur).
   */
  const leave = () => {
    if (!focusedRef.current) return;
    focusedRef.current = false;
    selectionRef.current = false;
    setFocused(false);
    setHasTextSelection(false);
    const index = propsRef.current.blockIndex;
    requestAnimationFrame(() => {
      if (!navigation || navigation.editingBlockIndex !== index) return;
      const now = document.activeElement;
      if (now?.closest(TRANSCRIPT_VIEW) || now?.closest(EDIT_MODE_BAR)) return;
      navigation.notifyBlur(index);
      navigation.exitEdit(index);
    });
    // read now: a render that ends edit mode may rebuild the content from the words before the task runs
    const left = readText(editor);
    queueMicrotask(() => {
      if (focusedRef.current) return;
      const shown = provisionalRef.current ?? propsRef.current.words;
      commit(left);
      provisionalRef.current = null;
      rebuild(shown);
      paintRef.current();
    });
  };
  const leaveRef = useRef(leave);
  leaveRef.current = leave;

  // typing: provisional words and the commit timer
  useEffect(
    () =>
      editor.registerUpdateListener(({ editorState, tags }) => {
        const text = editorState.read(() => $getRoot().getTextContent());
        if (tags.has(OWN_UPDATE) || text === lastTextRef.current) return;
        lastTextRef.current = text;
        if (!syncFocus()) return;
        const p = propsRef.current;
        const provisional = retimeSegmentText(text, p.words, { speaker: p.speaker, peaks: p.peaks });
        provisionalRef.current = provisional;
        p.onProvisionalWords?.(provisional);
        commitLater.schedule();
        paintRef.current();
      }),
    [editor, syncFocus, commitLater],
  );

  // focus, blur and the selection flag
  useEffect(() => {
    const onFocus = () => {
      markFocused();
      return false;
    };
    const onBlur = () => {
      leaveRef.current();
      return false;
    };
    const onSelection = () => {
      const caret = readCaret(editor);
      const on = focusedRef.current && !!caret && !caret.collapsed;
      if (on !== selectionRef.current) {
        selectionRef.current = on;
        setHasTextSelection(on);
        paintSignature.current = "";
      }
      return false;
    };
    const off = [
      editor.registerCommand(FOCUS_COMMAND, onFocus, COMMAND_PRIORITY_LOW),
      editor.registerCommand(BLUR_COMMAND, onBlur, COMMAND_PRIORITY_LOW),
      editor.registerCommand(SELECTION_CHANGE_COMMAND, onSelection, COMMAND_PRIORITY_LOW),
    ];
    return () => off.forEach((f) => f());
  }, [editor, navigation, markFocused]);

  // keys while editing, before the framework's own handling
  useEffect(
    () =>
      editor.registerCommand(
        KEY_DOWN_COMMAND,
        (event: KeyboardEvent) => {
          if (!editingRef.current || !syncFocus()) return false;
          const p = propsRef.current;
          const isSpace = event.key === " " && !event.shiftKey && !event.ctrlKey && !event.metaKey && !event.altKey;
          if (!isSpace) spacePairs.reset();
          const caret = liveCaret(editor);
          const stop = () => {
            event.preventDefault();
            return true;
          };
          switch (event.key) {
            case "Escape":
              navigation?.exitEdit(p.blockIndex);
              editor.blur();
              editor.getRootElement()?.blur();
              return stop();
            case "Backspace":
              return caret?.collapsed && caret.start === 0 ? stop() : false;
            case "Delete":
              return caret?.collapsed && caret.end >= caret.length ? stop() : false;
            case "Enter":
              if (event.shiftKey) return false;
              if (p.onEnterSplit) p.onEnterSplit({ bodyText: readText(editor), caretCharOffset: caret?.start ?? 0 });
              return stop();
            case "ArrowUp":
              return caret?.collapsed && caret.start === 0 && navigation?.navigateToAdjacentBlock(p.blockIndex, "prev") ? stop() : false;
            case "ArrowDown":
              return caret?.collapsed && caret.end >= caret.length && navigation?.navigateToAdjacentBlock(p.blockIndex, "next") ? stop() : false;
          }
          if (!isSpace || event.repeat || !p.doubleSpacePlayPause) return false;
          if (!spacePairs.press(performance.now())) return false;
          if (openPrompt) {
            openPrompt({
              anchor: caretAnchor(),
              // the prompt keeps the focus here, so the caret is where the Spaces were typed
              insertSpace: () => {
                editor.update(() => {
                  const selection = $getSelection();
                  if ($isRangeSelection(selection)) selection.insertText(" ");
                });
              },
            });
          } else if (p.isPlaying) p.pause?.("double-space-segment");
          else p.play?.("double-space-segment");
          return stop();
        },
        COMMAND_PRIORITY_CRITICAL,
      ),
    [editor, navigation, openPrompt, spacePairs, syncFocus],
  );

  // registration with the context
  useEffect(() => {
    if (!navigation) return;
    const tokenSelection = (start: number, end: number) => {
      const text = readText(editor);
      return { startTokenInBlock: wordIndexAtCharOffset(text, start), endTokenInBlock: wordIndexAtCharOffset(text, Math.max(start, end - 1)) };
    };
    const handle: SegmentEditorHandle = {
      focusEdge: (where) => {
        editor.focus();
        editor.update(() => (where === "start" ? $getRoot().selectStart() : $getRoot().selectEnd()));
      },
      readSelection: () => {
        const caret = readCaret(editor);
        return caret ? { ...tokenSelection(caret.start, caret.end), collapsed: caret.collapsed } : undefined;
      },
      readDomSelection: () => {
        const root = editor.getRootElement();
        const selection = globalThis.getSelection?.();
        if (!root || !selection || selection.isCollapsed || selection.rangeCount === 0) return undefined;
        const range = selection.getRangeAt(0);
        if (!root.contains(range.startContainer) && !root.contains(range.endContainer)) return undefined;
        const start = root.contains(range.startContainer) ? (textOffsetWithin(root, range.startContainer, range.startOffset) ?? 0) : 0;
        const end = root.contains(range.endContainer) ? (textOffsetWithin(root, range.endContainer, range.endOffset) ?? 0) : readText(editor).length;
        return end > start ? tokenSelection(start, end) : undefined;
      },
    };
    navigation.registerEditor(blockIndex, handle);
    return () => navigation.unregisterEditor(blockIndex, handle);
  }, [editor, navigation, blockIndex]);

  // editability follows the context; entering edit mode places the caret
  useEffect(() => {
    if (!navigation) return;
    editor.setEditable(editing);
    if (!editing) {
      if (focusedRef.current) {
        editor.getRootElement()?.blur();
        leaveRef.current();
      }
      return;
    }
    const frames = navigation.peekPendingEdit()?.kind === "token" && (navigation.peekPendingEdit() as { initialKey?: string }).initialKey ? 2 : 1;
    let handle = 0;
    const enter = () => {
      const root = editor.getRootElement();
      if (!root) return;
      const point = navigation.takePendingEditPoint();
      if (point) {
        const offset = point.charOffset ?? caretOffsetFromPoint(root, point.x, point.y);
        editor.focus();
        if (offset !== undefined) editor.update(() => $selectCharOffset(offset));
        return;
      }
      const intent = navigation.takePendingEditIntent();
      if (intent?.kind === "edge") {
        editor.focus();
        editor.update(() => (intent.where === "start" ? $getRoot().selectStart() : $getRoot().selectEnd()));
        return;
      }
      if (intent?.kind === "token") {
        const text = readText(editor);
        const spans = [...text.matchAll(/\S+/g)];
        const token = spans[Math.min(spans.length - 1, Math.max(0, intent.tokenIndexInBlock))];
        editor.focus();
        editor.update(() => {
          $selectCharOffset(token ? token.index + token[0].length : text.length);
          const key = intent.initialKey;
          const selection = $getSelection();
          if (!key || !$isRangeSelection(selection)) return;
          if (key === "Backspace") selection.deleteCharacter(true);
          else selection.insertText(key);
        });
        return;
      }
      editor.focus();
    };
    const step = (left: number) => {
      handle = requestAnimationFrame(() => {
        if (left > 1) return step(left - 1);
        enter();
        syncFocus();
      });
    };
    step(frames);
    return () => cancelAnimationFrame(handle);
  }, [editor, navigation, editing, syncFocus]);

  // outside changes of the words while idle; the decoration refresh
  useEffect(() => {
    paintRef.current();
  });
  // only the rows the playhead is in or beside repaint on a timer, and only while it plays: each
  // mounted row woke ten times a second, at rest too
  const live = props.currentTime >= 0 && !!props.isPlaying;
  useEffect(() => {
    if (!live) return;
    const timer = setInterval(() => paintRef.current(), REFRESH_MS);
    return () => clearInterval(timer);
  }, [live]);
  useEffect(
    () => () => {
      commitLater.flush();
      pendingClick.cancel();
    },
    [pendingClick, commitLater],
  );

  // clicks while not editing
  const point = (e: MouseEvent): ClickPoint => ({ x: e.clientX, y: e.clientY });
  const onMouseDown = (e: MouseEvent) => {
    if (e.button === 0 && navigation && editingRef.current && !focusedRef.current) navigation.notifyFocus(blockIndex);
  };
  const onClick = (e: MouseEvent) => {
    if (!navigation || isCtrlHoverSelecting() || editingRef.current) return;
    if (e.metaKey || e.ctrlKey) {
      navigation.requestEdit(blockIndex, point(e));
      return;
    }
    const at = point(e);
    const root = editor.getRootElement();
    const offset = (root && caretOffsetFromPoint(root, at.x, at.y)) ?? readCaret(editor)?.start ?? 0;
    const clickEvent = { clientX: e.clientX, clientY: e.clientY, shiftKey: e.shiftKey };
    pendingClick.press(at, () => {
      const p = propsRef.current;
      const intent = clickIntent({ editingThisBlock: navigation.editingBlockIndex === p.blockIndex, withModifier: false, isPlaying: !!p.isPlaying });
      if (intent === "edit") navigation.requestEdit(p.blockIndex, at);
      if (intent !== "seek" || p.words.length === 0) return;
      const index = wordIndexAtCharOffset(readText(editor), offset);
      const word = p.words[Math.min(index, p.words.length - 1)];
      p.onWordClick?.(clickEvent, word.start, word.end, { blockFirstWordStart: p.rowStart, blockIndex: p.blockIndex, word: word.word, tokenIndexInBlock: index });
    });
  };
  const onDoubleClick = (e: MouseEvent) => {
    if (!navigation || isCtrlHoverSelecting() || editingRef.current) return;
    pendingClick.cancel();
    navigation.requestEdit(blockIndex, point(e));
  };
  const onContextMenu = (e: MouseEvent) => {
    if (!navigation || !e.ctrlKey || editingRef.current) return;
    e.preventDefault();
    navigation.requestEdit(blockIndex, point(e));
  };

  const surface = props.unifiedSurface === false ? "min-h-[4.5em] rounded-md border border-gray-700 bg-gray-900/60 p-2" : "";
  const ceClass = `lex-segment-ce outline-none ${surface} ${hasTextSelection ? "lex-segment-has-text-selection" : ""}`;
  return (
    <div
      ref={rootRef}
      className={props.className}
      data-proofreader-segment-block={blockIndex}
      data-proofreader-segment-focused={focused ? "true" : undefined}
      title={editing && navigation ? undefined : SEGMENT_TOOLTIP}
      onMouseDown={onMouseDown}
      onClick={onClick}
      onDoubleClick={onDoubleClick}
      onContextMenu={onContextMenu}
    >
      <PlainTextPlugin contentEditable={<ContentEditable className={ceClass} spellCheck={false} />} ErrorBoundary={LexicalErrorBoundary} />
      <HistoryPlugin delay={TYPING_UNDO_STEP_MS} />
    </div>
  );
}

