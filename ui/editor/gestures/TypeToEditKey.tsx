// A letter typed while a word is clicked (pinned), outside any text field, starts editing that
// block with the caret at the end of the word and types the letter there.
import { useEffect, useRef } from "react";
import { isTextEntryFocused } from "../../common/textEntry";
import { useAudioSyncStable } from "../audio/AudioSyncProvider";
import { useSegmentNavigation } from "../segments/SegmentNavigation";
import { isTypeToEditKey } from "./gestureRules";

export function TypeToEditKey({ commandPaletteOpen }: { commandPaletteOpen?: boolean }) {
  const sync = useAudioSyncStable();
  const navigation = useSegmentNavigation();
  const latest = useRef({ commandPaletteOpen, sync, navigation });
  latest.current = { commandPaletteOpen, sync, navigation };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const { commandPaletteOpen: paletteOpen, sync: s, navigation: nav } = latest.current;
      if (!isTypeToEditKey(e) || paletteOpen || isTextEntryFocused(e.target as Element | null)) return;
      const pinned = s.pinnedWordClick;
      if (!nav || nav.editingBlockIndex !== null || !pinned) return;
      e.preventDefault();
      e.stopPropagation();
      nav.requestEditAtToken(pinned.blockIndex, pinned.tokenIndexInBlock, e.key);
    };
    document.addEventListener("keydown", onKey, true);
    return () => document.removeEventListener("keydown", onKey, true);
  }, []);

  return null;
}
