// What follows a committed speaker handoff: edit mode ends, the new segment is scrolled into view
// (and, when asked, made the active block), and its speaker prefix opens asking who is speaking,
// with the suggested speaker filled in.
import type { SpeakerHandoff } from "../document/editOperations";
import type { SegmentNavigation } from "../segments/SegmentNavigation";

export interface AfterHandoffOptions {
  /** Focus the new segment (caret at its start) and leave edit mode again, so it is the active block. */
  focusBlock?: boolean;
  /** false: leave the scroll position alone. */
  scrollToBlock?: boolean;
}

/** `centreRow` brings a row to the centre of the view: a virtual list's own scroller reaches rows not mounted yet. */
export function afterSpeakerHandoff(
  navigation: SegmentNavigation,
  handoff: Pick<SpeakerHandoff, "newSegmentBlockIndex" | "suggestedSpeaker">,
  options: AfterHandoffOptions = {},
  centreRow: (blockIndex: number) => void,
): void {
  navigation.exitEdit();
  const index = Math.max(0, handoff.newSegmentBlockIndex);
  // two frames: the committed words have been rendered into rows by then
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      if (options.scrollToBlock !== false) centreRow(index);
      if (options.focusBlock) {
        navigation.focusBlock(index, "start");
        navigation.exitEdit();
      }
      navigation.requestSpeakerRename(index, handoff.suggestedSpeaker);
    }),
  );
}
