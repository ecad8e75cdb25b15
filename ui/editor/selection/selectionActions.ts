// The page's actions on a selection or a time range: Q&A and court formatting (copied or applied),
// Australian spelling, confirmation and proof removal, a speaker for a range, the suggested split,
// and re-transcribing a stretch into an alternative wording. Edits the history records are commits
// (`commitEdit`); the rest write the words directly.
import type { PeaksLike } from "../../alignment/types";
import { transcribeSegmentFromFile } from "../../alignment/transcription";
import { failureText } from "../../common/failureText";
import { copyTextToClipboard, formatTranscriptAsQa, normalizeQaLines } from "../../zevuzoreduz/llmText";
import type { TimeRange } from "../audio/audioSync";
import type { CommitWordsEdit } from "../document/commit";
import type { EditorWord } from "../document/words";
import type { TranscriptTextSelection } from "../segments/textSelectionRegistry";
import { adoptAlternative, type AlternativeWording, buildAlternative, cleanRetranscribeRange, retranscribeAudioPath } from "./alternatives";
import { courtFormatText } from "./courtFormatText";
import {
  applyAustralianSpellingToSelection,
  confirmWordsInRange,
  removeProofInRange,
  renameSpeakerInRange,
  replaceSelectionWithText,
  type ResolvedSelection,
  resolveIndexSelection,
  selectionFromTimeRange,
  selectionSpan,
  splitAtSuggestedBoundary,
} from "./rangeEdits";

export type QaMode = "llm" | "regex";

export interface SelectionActionsContext {
  transcriptId: string | null;
  words(): EditorWord[];
  durationSec(): number | undefined;
  peaks(): PeaksLike | null;
  /** The audio files a re-transcription may use. */
  audio(): { allMixPath?: string | null; fileUrl?: string | null };
  channel(index: number): { path?: string | null; label?: string | null } | undefined;
  /** Resolves false when the store refused the words. */
  saveWordsNow(words: EditorWord[]): Promise<boolean>;
  /** The words become current and are saved with the next scheduled save. */
  onWordsChange(words: EditorWord[]): void;
  /** An edit that the history records: one commit on the page's commits. */
  commitEdit: CommitWordsEdit;
  alternatives(): AlternativeWording[];
  storeAlternatives(list: AlternativeWording[]): Promise<void>;
  showAlternative(alternative: AlternativeWording): void;
  hideAlternative(id: string): void;
  showError(message: string): void;
}


const FORMATS = {
  llm: { empty: "Q&A formatting returned empty text.", done: "Applied Q&A (LLM)", failLog: "Q&A apply failed", fail: "Q&A conversion failed", origin: "llm" },
  regex: { empty: "No Q./A. lines found for regex formatting.", done: "Applied Q&A (regex)", failLog: "Q&A apply failed", fail: "Q&A conversion failed", origin: "user" },
  court: { empty: "Court formatting returned empty text.", done: "Applied court format (LLM)", failLog: "Court format apply failed", fail: "Court formatting failed", origin: "llm" },
} as const;
type FormatKind = keyof typeof FORMATS;

/**
 * The list a slow answer applies to: the current one while it still holds the selected words in
 * place (edits elsewhere are kept), else the one the selection was taken from.
 */
function latestHolding(taken: EditorWord[], sel: ResolvedSelection, current: EditorWord[]): EditorWord[] {
  return sel.selected.every((w, i) => current[sel.startIndex + i] === w) ? current : taken;
}

export function createSelectionActions(ctx: SelectionActionsContext) {
  const formatWith = (kind: FormatKind, text: string) =>
    kind === "regex" ? Promise.resolve(normalizeQaLines(text)) : kind === "llm" ? formatTranscriptAsQa(text, { transcriptId: ctx.transcriptId }) : courtFormatText(text, { transcriptId: ctx.transcriptId });

  async function copyFormatted(selection: TranscriptTextSelection, kind: "llm" | "court"): Promise<void> {
    const sel = resolveIndexSelection(ctx.words(), selection);
    if (!sel) return;
    try {
      await copyTextToClipboard(await formatWith(kind, sel.text));
    } catch (error) {
      const qa = kind === "llm";
      console.error(qa ? "Q&A copy failed" : "Court format copy failed", error);
      ctx.showError(failureText(error, qa ? "Q&A formatting failed" : "Court formatting failed"));
    }
  }

  async function applyFormatted(selection: TranscriptTextSelection, kind: FormatKind): Promise<void> {
    const words = ctx.words();
    const sel = resolveIndexSelection(words, selection);
    if (!sel) return;
    const format = FORMATS[kind];
    try {
      const formatted = await formatWith(kind, sel.text);
      if (!formatted.trim()) {
        ctx.showError(format.empty);
        return;
      }
      const next = replaceSelectionWithText(latestHolding(words, sel, ctx.words()), sel, formatted, { tokenOrigin: format.origin, peaks: ctx.peaks(), durationSec: ctx.durationSec() });
      ctx.commitEdit(next, { editType: "FORMATTING_EDIT", description: format.done, meta: { anchorSec: selectionSpan(sel).start } });
    } catch (error) {
      console.error(format.failLog, error);
      ctx.showError(failureText(error, format.fail));
    }
  }

  async function applyAustralianSpelling(selection: TranscriptTextSelection): Promise<void> {
    const words = ctx.words();
    const sel = resolveIndexSelection(words, selection);
    if (!sel) return;
    const next = applyAustralianSpellingToSelection(words, sel, ctx.durationSec());
    ctx.commitEdit(next, { editType: "FORMATTING_EDIT", description: "Applied Australian spelling", meta: { anchorSec: selectionSpan(sel).start } });
  }

  /** A palette action on a time range: the words overlapping it as a selection. */
  const onRange = (action: (selection: TranscriptTextSelection) => Promise<void>) => async (range: TimeRange) => {
    const selection = selectionFromTimeRange(ctx.words(), range);
    if (selection) await action(selection);
  };

  async function retranscribe(range: TimeRange, channelIndex: number | null): Promise<void> {
    const clean = cleanRetranscribeRange(range);
    const channel = channelIndex === null ? undefined : ctx.channel(channelIndex);
    const path = retranscribeAudioPath({ ...ctx.audio(), channelPath: channel?.path });
    if (!path) return;
    try {
      const recognised = await transcribeSegmentFromFile(path, clean.start, clean.end);
      if (recognised.length === 0) return;
      const alternative = buildAlternative(recognised, clean, channelIndex === null ? null : { index: channelIndex, label: channel?.label });
      const list = [...ctx.alternatives(), alternative];
      void ctx.storeAlternatives(list);
      ctx.showAlternative(alternative);
    } catch (error) {
      console.error(channelIndex === null ? "Re-transcribe selection failed" : "Re-transcribe selection for channel failed", error);
    }
  }

  async function dropAlternative(id: string): Promise<void> {
    const list = ctx.alternatives();
    ctx.hideAlternative(id);
    if (!list.some((a) => a.id === id)) return;
    await ctx.storeAlternatives(list.filter((a) => a.id !== id));
  }

  return {
    onCopyQA: (selection: TranscriptTextSelection) => copyFormatted(selection, "llm"),
    onApplyQA: (selection: TranscriptTextSelection, mode: QaMode) => applyFormatted(selection, mode),
    onCopyCourtFormat: (selection: TranscriptTextSelection) => copyFormatted(selection, "court"),
    onApplyCourtFormat: (selection: TranscriptTextSelection) => applyFormatted(selection, "court"),
    onApplyAustralianSpelling: applyAustralianSpelling,
    onCopySelectionQA: onRange((s) => copyFormatted(s, "llm")),
    onConvertSelectionQA: onRange((s) => applyFormatted(s, "llm")),
    onApplySelectionQARegex: onRange((s) => applyFormatted(s, "regex")),
    onCopySelectionCourtFormat: onRange((s) => copyFormatted(s, "court")),
    onApplySelectionCourtFormat: onRange((s) => applyFormatted(s, "court")),
    onApplySelectionAustralianSpelling: onRange(applyAustralianSpelling),
    async onConfirmWordSelection(range: TimeRange): Promise<void> {
      const next = confirmWordsInRange(ctx.words(), range, new Date().toISOString());
      if (next) await ctx.saveWordsNow(next).catch(() => {});
    },
    /** Also the view's listen-proof exclusion. Saved with the next scheduled save, outside the history. */
    onRemoveProofForRange(range: TimeRange): void {
      const next = removeProofInRange(ctx.words(), range);
      if (next) ctx.onWordsChange(next);
    },
    onRenameSpeakerForTimeRange(range: TimeRange, name: string): void {
      const renamed = renameSpeakerInRange(ctx.words(), range, name);
      if (renamed) ctx.commitEdit(renamed.words, { editType: "SPEAKER_ASSIGNMENT", description: renamed.description, meta: { anchorSec: range.start } });
    },
    onSplitAt(time: number): void {
      const next = splitAtSuggestedBoundary(ctx.words(), time);
      if (next) ctx.commitEdit(next, { editType: "SEGMENT_SPLIT", description: "Speaker split at suggested boundary" });
    },
    onRetranscribeMixRange: (range: TimeRange) => retranscribe(range, null),
    onRetranscribeChannelRange: (channelIndex: number, range: TimeRange) => retranscribe(range, channelIndex),
    async onMarkAlternativePrimary(id: string): Promise<void> {
      const alternative = ctx.alternatives().find((a) => a.id === id);
      if (!alternative) return;
      // the alternative stays offered when its words could not be stored
      if (!(await ctx.saveWordsNow(adoptAlternative(ctx.words(), alternative)))) return;
      await dropAlternative(id);
    },
    onDismissAlternative: dropAlternative,
  };
}
