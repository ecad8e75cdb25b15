// A letter typed while a word is clicked (pinned), outside any text field, starts editing that
// block with the caret at the end of the word and types the letter there. F2 starts editing the lit
// word (the clicked one, else the one the playhead lights) without typing, and so does Enter when
// no word is clicked (with one, Enter hands the block over to the previous speaker): a word can be
// corrected from the keyboard alone.
import { useEffect, useRef } from "react";
import { isTextEntryFocused } from "../../common/textEntry";
import { useAudioSyncStable } from "../audio/AudioSyncProvider";
import { useSegmentNavigation } from "../segments/SegmentNavigation";
import { isEditWordKey, isTypeToEditKey } from "./gestureRules";

/** Where Enter and F2 are the control's own. */
const CONTROLS = "button, a[href], input, select, textarea, summary, [role='button'], [role='menuitem'], [role='option'], [contenteditable='true']";

/** The block and token of the word the playhead lights, as the rows draw it. */
function litWord(): { blockIndex: number; tokenIndexInBlock: number } | null {
  const lit = document.querySelector<HTMLElement>('[data-proofreader-active-word="1"][data-proofreader-word-idx]');
  const row = lit?.closest<HTMLElement>("[data-proofreader-block-index].proofreader-segment-anchor");
  if (!lit || !row) return null;
  return { blockIndex: Number(row.dataset.proofreaderBlockIndex), tokenIndexInBlock: Number(lit.dataset.proofreaderWordIdx) };
}

export function TypeToEditKey({ commandPaletteOpen }: { commandPaletteOpen?: boolean }) {
  const sync = useAudioSyncStable();
  const navigation = useSegmentNavigation();
  const latest = useRef({ commandPaletteOpen, sync, navigation });
  latest.current = { commandPaletteOpen, sync, navigation };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const { commandPaletteOpen: paletteOpen, sync: s, navigation: nav } = latest.current;
      const target = e.target as Element | null;
      if (paletteOpen || isTextEntryFocused(target) || !nav || nav.editingBlockIndex !== null) return;
      if (isTypeToEditKey(e)) {
        const pinned = s.pinnedWordClick;
        if (!pinned) return;
        e.preventDefault();
        e.stopPropagation();
        nav.requestEditAtToken(pinned.blockIndex, pinned.tokenIndexInBlock, e.key);
        return;
      }
      if (!isEditWordKey(e) || target?.closest?.(CONTROLS) || (e.key === "Enter" && s.pinnedWordClick)) return;
      const word = s.pinnedWordClick ?? litWord();
      if (!word) return;
      e.preventDefault();
      e.stopPropagation();
      nav.requestEditAtToken(word.blockIndex, word.tokenIndexInBlock);
    };
    document.addEventListener("keydown", onKey, true);
    return () => document.removeEventListener("keydown", onKey, true);
  }, []);

  return null;
}
