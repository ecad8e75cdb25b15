// Enter on a clicked (pinned) word, outside any text field: the rest of the block from that word
// goes to the previous speaker, recorded as a segment split, and the new segment asks who speaks.
import { useEffect, useRef } from "react";
import { isTextEntryFocused } from "../../common/textEntry";
import { useAudioSyncStable } from "../audio/AudioSyncProvider";
import type { CommitWordsEdit } from "../document/commit";
import { handoffDescription, speakerHandoffAtToken } from "../document/editOperations";
import type { EditorBlock } from "../document/paragraphs";
import { type EditorWord, joinWords } from "../document/words";
import { useSegmentNavigation } from "../segments/SegmentNavigation";
import { afterSpeakerHandoff } from "./afterSpeakerHandoff";
import { isHandoffKey } from "./gestureRules";

export interface SpeakerHandoffEnterKeyProps {
  words: readonly EditorWord[];
  editorBlocks: readonly EditorBlock[];
  /** The speaker a handoff in this block goes to. */
  previousSpeakerForBlock(blockIndex: number): string;
  commandPaletteOpen?: boolean;
  /** The split goes in as one commit on the page's commits. */
  commitEdit: CommitWordsEdit;
  /** Brings a row to the centre of the view (the list's rows may not all be mounted). */
  centreBlock(blockIndex: number): void;
}

export function SpeakerHandoffEnterKey(props: SpeakerHandoffEnterKeyProps) {
  const sync = useAudioSyncStable();
  const navigation = useSegmentNavigation();
  const latest = useRef({ props, sync, navigation });
  latest.current = { props, sync, navigation };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const { props: p, sync: s, navigation: nav } = latest.current;
      if (!isHandoffKey(e) || p.commandPaletteOpen || isTextEntryFocused(e.target as Element | null)) return;
      const pinned = s.pinnedWordClick;
      if (!nav || nav.editingBlockIndex !== null || !pinned) return;
      const block = p.editorBlocks[pinned.blockIndex];
      if (!block) return;
      const handoff = speakerHandoffAtToken({
        allWords: p.words,
        blockVisibleWords: block.visibleWords,
        blockIndex: pinned.blockIndex,
        bodyText: joinWords(block.visibleWords),
        tokenIndexInBlock: pinned.tokenIndexInBlock,
        previousSpeakerLabel: p.previousSpeakerForBlock(pinned.blockIndex),
      });
      if (!handoff) return;
      e.preventDefault();
      e.stopPropagation();
      p.commitEdit(handoff.nextWords, {
        editType: "SEGMENT_SPLIT",
        description: handoffDescription(handoff),
        meta: { anchorSec: handoff.handoffWordStartSec, blockIndex: pinned.blockIndex, tokenIndex: pinned.tokenIndexInBlock },
      });
      s.setSelection(null, "speaker-handoff-enter");
      afterSpeakerHandoff(nav, handoff, {}, p.centreBlock);
    };
    document.addEventListener("keydown", onKey, true);
    return () => document.removeEventListener("keydown", onKey, true);
  }, []);

  return null;
}
