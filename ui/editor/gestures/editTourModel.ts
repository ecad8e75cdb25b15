// The editing tour's steps and how it moves on: from what the editor shows at each check (a pinned
// word, edit mode, the focused block's text and token count, a pending speaker rename, the newest
// history entry) to the next step, or to the end.
import { tokenSpans } from "../document/textPositions";

interface TourStep {
  title: string;
  body: string;
  /** The element the spotlight rings. */
  spotlight: string;
}

const EDIT_MODE_BAR = "[data-proofreader-edit-mode-bar]";

export const EDIT_TOUR_STEPS: readonly TourStep[] = [
  { title: "Select a word", body: "Click any word in the transcript. It highlights and audio seeks to that point.", spotlight: '[data-proofreader-block-index="0"]' },
  {
    title: "Start editing",
    body: "With a word selected, type any letter. You enter edit mode and the amber bar appears at the bottom.",
    spotlight: "[data-proofreader-pinned-word]",
  },
  { title: "Edit a word", body: "Change the letters in a word — fix a typo or adjust spelling.", spotlight: EDIT_MODE_BAR },
  { title: "Remove a word", body: "Delete an entire word with Backspace or by selecting it and pressing Delete.", spotlight: EDIT_MODE_BAR },
  { title: "Add missing text", body: "Place the cursor in a gap between words and type what was missed in the audio.", spotlight: EDIT_MODE_BAR },
  { title: "Change speaker", body: "Press Enter to split the line and assign a new speaker. Pick a name when prompted.", spotlight: EDIT_MODE_BAR },
];

export interface TourState {
  /** 1 to 6. */
  step: number;
  baselineText: string;
  baselineTokens: number;
}

/** What one check of the tour reads from the editor. */
export interface TourInputs {
  wordPinned: boolean;
  editing: boolean;
  /** The text of the block in focus, and its token count. */
  blockText: string;
  tokenCount: number;
  renamePending: boolean;
  newestEditType?: string;
}

export const countTokens = (text: string) => tokenSpans(text).length;

/** The tour's start: step 1, no baseline text, the tokens of the whole transcript. */
export function startTour(transcriptText: string): TourState {
  return { step: 1, baselineText: "", baselineTokens: countTokens(transcriptText) };
}

/** The state after one check: the same object when the step stays, "completed" after the last step. */
export function advanceTour(state: TourState, input: TourInputs): TourState | "completed" {
  const t = input.tokenCount;
  switch (state.step) {
    case 1:
      return input.wordPinned ? { ...state, step: 2, baselineTokens: t } : state;
    case 2:
      return input.editing ? { step: 3, baselineText: input.blockText, baselineTokens: t } : state;
    case 3:
      return input.editing && input.blockText !== state.baselineText && t === state.baselineTokens ? { ...state, step: 4, baselineText: input.blockText } : state;
    case 4:
      return input.editing && t < state.baselineTokens ? { ...state, step: 5, baselineTokens: t } : state;
    case 5:
      return input.editing && t > state.baselineTokens ? { ...state, step: 6, baselineTokens: t } : state;
    default:
      return input.renamePending || input.newestEditType === "SEGMENT_SPLIT" ? "completed" : state;
  }
}
