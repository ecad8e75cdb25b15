// The readiness gate of the list page: a transcript opens in the proofreader only once its text,
// waveform peaks and (for TRM recordings) per-channel data exist. Until then a dialog shows what
// is missing, the gate asks the core for the missing peaks and polls the row every 2.5 s.
import type { EnqueuePeaksReply, Transcript, WaveformPeaksDto } from "../client";
import { channelPathsOf } from "./listModel";
import {
  checkTranscriptReadiness,
  editorTabLabel,
  isPermanentPeakError,
  progressLine,
  pushActivity,
  type ReadinessCheck,
  type ReadinessState,
  readinessSignature,
  slowPreparationNotice,
  waitingLine,
} from "./listPage";
import { firstPlayableAudioPath } from "./playableAudio";

const READINESS_POLL_MS = 2500;
const SLOW_NOTICE_AFTER_MS = 60_000;
const CHANNEL_PEAK_BINS = 1500;
const LOG = "[ZevuzoreduzList]";

export interface GateView {
  openingTranscriptId: string | null;
  readiness: ReadinessState | null;
  dialogOpen: boolean;
  activity: string[];
  notice: string | null;
}

export interface GateDeps {
  readRow(id: string): Promise<Transcript | null>;
  listRow(id: string): Transcript | undefined;
  cacheRow(id: string, row: Transcript): void;
  getPeaks(id: string): Promise<WaveformPeaksDto | null>;
  enqueuePeaks(id: string, path: string): Promise<EnqueuePeaksReply>;
  computeChannelPeaks(id: string, paths: string[], bins: number): Promise<unknown>;
  /** Opens the editor; without a label there is no route state. */
  openEditor(id: string, tabLabel?: string): void;
  onView(view: GateView): void;
  onError(text: string): void;
  now?: () => number;
}

export const CLOSED_GATE: GateView = { openingTranscriptId: null, readiness: null, dialogOpen: false, activity: [], notice: null };

export class ReadinessGate {
  private view: GateView = CLOSED_GATE;
  private timer: ReturnType<typeof setTimeout> | undefined;
  private mixRequestedFor: string | null = null;
  private channelRequestedFor: string | null = null;
  private noticeShown = false;
  private waitStartedAt = 0;
  private signature = "";
  private run = 0;

  constructor(private readonly deps: GateDeps) {}

  private now = () => (this.deps.now ?? Date.now)();

  private set(patch: Partial<GateView>) {
    this.view = { ...this.view, ...patch };
    this.deps.onView(this.view);
  }

  private addActivity(line: string) {
    this.set({ activity: pushActivity(this.view.activity, line, new Date(this.now())) });
  }

  /** Stops polling and forgets the guards; the dialog's fields stay for the caller to reset. */
  private stop() {
    this.run++;
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
    this.mixRequestedFor = null;
    this.channelRequestedFor = null;
    this.noticeShown = false;
  }

  dispose() {
    this.stop();
  }

  private flags(check: ReadinessCheck): ReadinessState {
    const { transcript, hasText, hasWaveformPeaks, hasChannelData, isTRM } = check;
    return { transcript, hasText, hasWaveformPeaks, hasChannelData, isTRM };
  }

  private openNow(id: string, row: Transcript) {
    this.stop();
    this.set({ ...CLOSED_GATE });
    this.deps.openEditor(id, editorTabLabel(row));
  }

  async open(id: string): Promise<void> {
    this.stop();
    const run = this.run;
    this.set({ ...CLOSED_GATE, openingTranscriptId: id });
    try {
      const row = (await this.deps.readRow(id).catch(() => null)) ?? this.deps.listRow(id);
      if (run !== this.run) return;
      if (!row) {
        this.deps.onError("Transcript not found");
        this.set({ openingTranscriptId: null });
        return;
      }
      this.deps.cacheRow(id, row);
      const check = await checkTranscriptReadiness(row, this.deps.getPeaks);
      if (run !== this.run) return;
      if (check.ready || check.allowOpenDespiteError) {
        this.openNow(id, row);
        return;
      }
      this.waitStartedAt = this.now();
      this.signature = readinessSignature(check);
      this.set({
        readiness: this.flags(check),
        dialogOpen: true,
        activity: pushActivity([], waitingLine(String(row.filename ?? ""), check.isTRM), new Date(this.now())),
      });
      this.requestMissingPeaks(check, false);
      this.schedule(id, run);
    } catch (error) {
      console.error("Failed to open transcript for proofreading:", error);
      this.deps.onError("Failed to open transcript for proofreading");
      this.stop();
      this.set({ ...CLOSED_GATE });
    }
  }

  private schedule(id: string, run: number) {
    this.timer = setTimeout(() => {
      this.poll(id, run).finally(() => {
        if (run === this.run && this.view.dialogOpen) this.schedule(id, run);
      });
    }, READINESS_POLL_MS);
  }

  private async poll(id: string, run: number): Promise<void> {
    try {
      const row = await this.deps.readRow(id);
      if (run !== this.run) return;
      if (!row) {
        this.stop();
        return;
      }
      const check = await checkTranscriptReadiness(row, this.deps.getPeaks);
      if (run !== this.run) return;
      if (check.ready) {
        this.deps.cacheRow(id, row);
        this.openNow(id, row);
        return;
      }
      if (!this.noticeShown && this.now() - this.waitStartedAt > SLOW_NOTICE_AFTER_MS) {
        this.noticeShown = true;
        const notice = slowPreparationNotice(check);
        if (notice) this.set({ notice });
      }
      this.requestMissingPeaks(check, false);
      const signature = readinessSignature(check);
      if (signature !== this.signature) {
        this.signature = signature;
        this.addActivity(progressLine(check));
      }
      this.set({ readiness: this.flags(check) });
    } catch (error) {
      console.warn(`${LOG} readiness poll failed`, error);
    }
  }

  /** Asks for the peaks the check found missing; the guards keep one request per transcript. */
  requestMissingPeaks(check: ReadinessState, force: boolean): void {
    if (force) {
      this.mixRequestedFor = null;
      this.channelRequestedFor = null;
    }
    const row = check.transcript;
    const id = row.id;
    if (check.hasText && !check.hasWaveformPeaks && this.mixRequestedFor !== id) {
      const path = firstPlayableAudioPath(row);
      if (path) {
        this.mixRequestedFor = id;
        this.addActivity("Requesting waveform peak computation…");
        this.deps
          .enqueuePeaks(id, path)
          .then((reply) => {
            if (reply?.alreadyHasPeaks) {
              this.addActivity(`Waveform peaks already cached (${reply.bins ?? "?"} bins).`);
            } else if (!reply?.scheduled) {
              const error = reply?.error ?? "unknown";
              this.addActivity(
                `Mix waveform peaks: ${error.slice(0, 200)} — open proofreader anyway or fix channel audio paths.`,
              );
              if (!isPermanentPeakError(error) && this.mixRequestedFor === id) this.mixRequestedFor = null;
            }
          })
          .catch((error) => {
            console.warn(`${LOG} enqueueWaveformPeaksForTranscript failed`, error);
            if (this.mixRequestedFor === id) this.mixRequestedFor = null;
          });
      }
    }
    if (check.hasText && check.isTRM && !check.hasChannelData && this.channelRequestedFor !== id) {
      let paths: string[];
      try {
        paths = channelPathsOf(row.channelFiles ? JSON.parse(String(row.channelFiles)) : null);
      } catch (error) {
        console.warn(`${LOG} computeAndSaveAllChannelPeaks scheduling failed`, error);
        this.channelRequestedFor = null;
        return;
      }
      if (paths.length === 0) return;
      this.channelRequestedFor = id;
      this.addActivity(`Computing per-channel TRM waveform peaks (${paths.length} paths)…`);
      const label = `[tavik:waveform][fe] computeAndSaveAllChannelPeaks:${id}`;
      console.time(label);
      this.deps
        .computeChannelPeaks(id, paths, CHANNEL_PEAK_BINS)
        .catch((error) => {
          console.warn(`${LOG} computeAndSaveAllChannelPeaks failed`, error);
          if (this.channelRequestedFor === id) this.channelRequestedFor = null;
        })
        .finally(() => console.timeEnd(label));
    }
  }

  openAnyway(): void {
    const id = this.view.readiness?.transcript.id ?? this.view.openingTranscriptId;
    this.stop();
    this.set({ ...CLOSED_GATE });
    if (!id) return;
    this.deps
      .readRow(id)
      .then(async (row) => {
        if (row) this.requestMissingPeaks(await checkTranscriptReadiness(row, this.deps.getPeaks), true);
      })
      .catch((error) => console.warn(`${LOG} open anyway: background peak jobs failed`, error));
    this.deps.openEditor(id);
  }

  retryPeaks(): void {
    this.mixRequestedFor = null;
    this.channelRequestedFor = null;
    this.noticeShown = false;
    this.waitStartedAt = this.now();
    this.set({ notice: null });
  }

  cancel(): void {
    this.stop();
    this.set({ ...CLOSED_GATE });
  }
}
