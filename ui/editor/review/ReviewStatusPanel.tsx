// The status section of the editor's side panel: status pill, listened share and issue count,
// audio and waveform problems, the drift notice, each channel's first words and the review queue.
import { type ReactNode, useRef, useState } from "react";
import { AlignmentDriftBanner } from "../audio/AlignmentDriftBanner";
import type { AlignmentDriftRecord } from "../audio/alignmentDrift";
import { FirstWordsJumpList, type FirstWordsJumpListProps } from "../audio/FirstWordsJumpList";
import { ReviewIssuesPanel, type ReviewIssuesPanelProps } from "./ReviewIssuesPanel";
import { issueCountText } from "./reviewIssueText";

/** The review queue as the issues panel takes it; whether that panel is open is this panel's. */
type ReviewQueue = Omit<ReviewIssuesPanelProps, "open" | "onOpenChange" | "defaultOpen">;

/** What keeps the audio or the waveform from the page, with the retries. */
interface AudioTroubles {
  audioLoadError?: string | null;
  waveformError?: string | null;
  showAudioPrepBanner?: boolean;
  onRetryAudio?: () => void;
  onRetryWaveform?: () => void;
}

export interface ReviewStatusPanelProps {
  statusLabel: string;
  zevuzoreduZaveStatusLine?: string;
  /** A notice of the page shown under the status line. */
  notice?: ReactNode;
  openIssueCount?: number;
  onOpenReviewIssues?: () => void;
  channelConfig: FirstWordsJumpListProps["channelConfig"];
  firstWordsByChannel: FirstWordsJumpListProps["firstWordsByChannel"];
  /** The drift check's finding with its banner's actions. */
  alignmentDrift?: { drift: AlignmentDriftRecord | null; realign: () => Promise<unknown>; dismiss: () => void };
  /** Handed to the issues panel whole; its listened share shows in the status line too. */
  queue: ReviewQueue;
  audio: AudioTroubles;
}

const chip = "rounded border border-border px-1.5 text-xs";

export function ReviewStatusPanel(props: ReviewStatusPanelProps) {
  const { queue, audio } = props;
  const openIssueCount = props.openIssueCount ?? 0;
  const drift = props.alignmentDrift?.drift;
  const [issuesOpen, setIssuesOpen] = useState(false);
  const issuesBox = useRef<HTMLDivElement | null>(null);
  // the listened share and the issue count open the review issues below them
  const openReviewIssues = () => {
    setIssuesOpen(true);
    issuesBox.current?.scrollIntoView({ block: "nearest" });
    props.onOpenReviewIssues?.();
  };
  return (
    <div className="space-y-2 text-sm" data-review-status-panel>
      <div className="flex flex-wrap items-center gap-1">
        <span className="rounded-full bg-muted px-2 text-xs font-semibold" data-status-pill>
          {props.statusLabel}
        </span>
        <span className="text-xs text-muted-foreground" data-save-status-line>
          {props.zevuzoreduZaveStatusLine}
        </span>
        {typeof queue.proofPercent === "number" && (
          <button type="button" className={chip} onClick={openReviewIssues} data-status-listened>
            Listened {queue.proofPercent}%
          </button>
        )}
        {openIssueCount > 0 && (
          <button type="button" className={chip} onClick={openReviewIssues} data-status-issue-count>
            {issueCountText(openIssueCount)}
          </button>
        )}
      </div>
      {props.notice}
      {audio.showAudioPrepBanner && (
        <p className="flex items-center gap-1 text-muted-foreground">
          <span className="inline-block animate-spin" aria-hidden="true">
            ◌
          </span>
          Preparing audio and waveform…
        </p>
      )}
      {audio.audioLoadError && (
        <div className="text-red-500" data-audio-load-error>
          <p>{audio.audioLoadError}</p>
          {audio.onRetryAudio && (
            <button type="button" className={chip} onClick={audio.onRetryAudio}>
              Rebuild TRM / retry audio
            </button>
          )}
        </div>
      )}
      {audio.waveformError && (
        <div className="text-red-500" data-waveform-error>
          <p className="font-semibold">Waveform issue</p>
          <p>{audio.waveformError}</p>
          {audio.onRetryWaveform && (
            <button type="button" className={chip} onClick={audio.onRetryWaveform}>
              Retry waveform
            </button>
          )}
        </div>
      )}
      {drift?.hasDrift && props.alignmentDrift && (
        <AlignmentDriftBanner drift={drift} onRealign={props.alignmentDrift.realign} onDismiss={props.alignmentDrift.dismiss} />
      )}
      <FirstWordsJumpList channelConfig={props.channelConfig} firstWordsByChannel={props.firstWordsByChannel} />
      <div ref={issuesBox}>
        <ReviewIssuesPanel {...queue} open={issuesOpen} onOpenChange={setIssuesOpen} />
      </div>
    </div>
  );
}
