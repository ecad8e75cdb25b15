// The matter state of one editor page without React: the case metadata in memory, the analysis
// phase, one analysis at a time with at most one pending re-run, the automatic run, and every save
// of the metadata (store write, optional case title, cloud sync request).
import { getTranscript, type Transcript } from "../../client";
import { scheduleMerrowSync } from "../../online/merrowSync";
import { applyMatterAnalysis, errorText, runMatterAnalysis } from "./matterAnalysis";
import {
  type CaseMetadata,
  type ChannelAnalysisInput,
  countWords,
  hashMatterSourceText,
  matterIntelCurrent,
  matterSourceText,
  type MatterFieldKey,
  type MatterIntelRecord,
  parseCaseMetadata,
  readMatterIntel,
  transcriptCaseTitle,
  withMatterField,
} from "./matterMetadata";

export type MatterAnalysisPhase = "idle" | "summary" | "saving" | "done" | "error";

export interface MatterIntelState {
  open: boolean;
  meta: CaseMetadata;
  analysisPhase: MatterAnalysisPhase;
  analysisError: string | null;
}

const MANUAL_MIN_CHARS = 80;
const AUTO_MIN_CHARS = 120;
const AUTO_RUN_DELAY_MS = 1800;
const SYNC_DEBOUNCE_MS = 4000;
export const NOT_ENOUGH_TEXT = "Not enough transcript text to analyse yet.";

const suggestionKey = (key: MatterFieldKey) => `${key}Suggested` as const;
const AUTO_STATUSES = new Set(["COMPLETED", "ERROR"]);

/** A case title change: absent = leave the title alone; null = send null (the store keeps its title). */
type TitleChange = { caseTitle: string | null } | undefined;

/** How the matter state stores what it changes; on the page, through the transcript row's owner. */
export interface MatterRowWrites {
  caseMetadata(meta: CaseMetadata): Promise<void>;
  /** A new case title; null keeps the stored one. */
  caseTitle(title: string | null): Promise<void>;
}

export class MatterIntelController {
  private state: MatterIntelState = { open: false, meta: {}, analysisPhase: "idle", analysisError: null };
  private listeners = new Set<() => void>();
  private transcript: Transcript | null = null;
  private channelInput: ChannelAnalysisInput | null = null;
  private running = false;
  private rerunPending = false;
  private autoTimer: ReturnType<typeof setTimeout> | null = null;
  /** The transcript whose automatic run was decided: it runs (or is found current) once per opening. */
  private autoDecidedFor: string | null = null;
  private lastCaseMetadata: unknown = Symbol("unset");

  constructor(
    private readonly writes: MatterRowWrites,
    private readonly onAiIntelChange?: (record: MatterIntelRecord | null) => void,
  ) {}

  readonly subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
  readonly getState = () => this.state;

  private setState(patch: Partial<MatterIntelState>) {
    const before = this.state.meta;
    this.state = { ...this.state, ...patch };
    if (patch.meta && patch.meta !== before) this.onAiIntelChange?.(readMatterIntel(this.state.meta));
    for (const listener of this.listeners) listener();
  }

  get currentTranscript() {
    return this.transcript;
  }

  /** The page's latest row and channel input; the metadata follows the row's `caseMetadata` column. */
  setInputs(transcript: Transcript | null, channelInput: ChannelAnalysisInput | null | undefined) {
    this.transcript = transcript;
    this.channelInput = channelInput ?? null;
    if (transcript?.caseMetadata !== this.lastCaseMetadata) this.refreshFromTranscript();
  }

  readonly refreshFromTranscript = () => {
    this.lastCaseMetadata = this.transcript?.caseMetadata;
    this.setState({ meta: parseCaseMetadata(this.transcript?.caseMetadata) });
  };

  readonly setOpen = (open: boolean) => this.setState({ open });
  readonly toggle = () => this.setState({ open: !this.state.open });

  private async save(meta: CaseMetadata, titleChange?: TitleChange) {
    const id = this.transcript?.id;
    if (!id) return;
    this.setState({ meta });
    await this.writes.caseMetadata(meta);
    if (titleChange) await this.writes.caseTitle(titleChange.caseTitle);
    scheduleMerrowSync({ debounceMs: SYNC_DEBOUNCE_MS, force: true });
  }

  readonly patchCaseMetadata = (update: (meta: CaseMetadata) => CaseMetadata) => this.save(update({ ...this.state.meta }));

  /** A field typed by hand; a refused save is shown where the analysis errors show. */
  readonly setField = async (key: MatterFieldKey, value: string) => {
    const meta = withMatterField(this.state.meta, key, value);
    try {
      await this.save(meta, key === "matter" ? { caseTitle: value.trim() || null } : undefined);
    } catch (error) {
      this.setState({ analysisError: errorText(error) });
    }
  };

  readonly applySuggested = (key: MatterFieldKey) => {
    const suggestion = readMatterIntel(this.state.meta)?.[suggestionKey(key)];
    if (typeof suggestion === "string" && suggestion.trim()) return this.setField(key, suggestion);
    return Promise.resolve();
  };

  private current(record: MatterIntelRecord | null, text: string) {
    return matterIntelCurrent(record, hashMatterSourceText(text), this.channelInput, { needNames: false });
  }

  readonly runAnalysis = async (force = false): Promise<void> => {
    const transcript = this.transcript;
    if (!transcript?.id) return;
    if (this.running) {
      if (!force) this.rerunPending = true;
      return;
    }
    const text = matterSourceText(transcript);
    if (text.length < MANUAL_MIN_CHARS) {
      this.setState({ analysisError: NOT_ENOUGH_TEXT });
      return;
    }
    const textHash = hashMatterSourceText(text);
    const channelInput = this.channelInput;
    if (!force && matterIntelCurrent(readMatterIntel(this.state.meta), textHash, channelInput, { needNames: true })) return;
    this.running = true;
    try {
      this.setState({ analysisError: null, analysisPhase: "summary" });
      const { record, entities } = await runMatterAnalysis({ sourceText: text, transcriptId: transcript.id, wordCount: countWords(text), textHash, channelInput });
      const hasTitle = !!transcriptCaseTitle(this.transcript ?? transcript);
      const meta = applyMatterAnalysis(this.state.meta, record, entities, hasTitle);
      this.setState({ analysisPhase: "saving" });
      await this.save(meta, { caseTitle: !hasTitle && entities.matter ? entities.matter : null });
      const fresh = await getTranscript(transcript.id, { force: true });
      if (fresh?.caseMetadata) this.setState({ meta: parseCaseMetadata(fresh.caseMetadata) });
      this.setState({ analysisPhase: "done" });
    } catch (error) {
      this.setState({ analysisPhase: "error", analysisError: errorText(error) });
    } finally {
      this.running = false;
      if (this.rerunPending) {
        this.rerunPending = false;
        const latest = matterSourceText(this.transcript);
        if (!this.current(readMatterIntel(this.state.meta), latest)) setTimeout(() => void this.runAnalysis(false), 0);
      }
    }
  };

  /**
   * Called whenever the automatic run's inputs change: waits 1800 ms, then runs when still stale.
   * The paid requests run at most once per opening of a transcript: once the text is ready and the
   * record is found current, or the run has started, later edits wait for the user to ask.
   */
  scheduleAutoRun() {
    this.cancelAutoRun();
    const transcript = this.transcript;
    if (!transcript?.id || this.autoDecidedFor === transcript.id) return;
    const status = typeof transcript.status === "string" ? transcript.status.toUpperCase() : "";
    if (status && !AUTO_STATUSES.has(status)) return;
    const text = matterSourceText(transcript);
    if (text.length < AUTO_MIN_CHARS) return;
    if (this.current(readMatterIntel(this.state.meta), text)) {
      this.autoDecidedFor = transcript.id;
      return;
    }
    this.autoTimer = setTimeout(() => {
      this.autoTimer = null;
      this.autoDecidedFor = transcript.id;
      void this.runAnalysis(false);
    }, AUTO_RUN_DELAY_MS);
  }

  cancelAutoRun() {
    if (this.autoTimer !== null) clearTimeout(this.autoTimer);
    this.autoTimer = null;
  }
}
