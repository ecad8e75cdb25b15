// The status section of the editor's side panel: status pill, listened share and issue count,
// audio and waveform problems, the drift notice, each channel's first words and the review queue.
import { type ReactNode, useRef, useState } from "react";
import { AlignmentDriftBanner } from "../audio/AlignmentDriftBanner";
import type { AlignmentDriftRecord } from "../audio/alignmentDrift";
import { FirstWordsJumpList, type FirstWordsJumpListProps } from "../audio/FirstWordsJumpList";
import { ReviewIssuesPanel } from "./ReviewIssuesPanel";
import { issueCountText } from "./reviewIssueText";
import type { ReviewIssue } from "./reviewIssues";

export interface ReviewStatusPanelProps {
  statusLabel: string;
  zevuzoreduZaveStatusLine?: string;
  /** A notice of the page shown under the status line. */
  notice?: ReactNode;
  proofPercent?: number;
  openIssueCount?: number;
  onOpenReviewIssues?: () => void;
  channelConfig: FirstWordsJumpListProps["channelConfig"];
  firstWordsByChannel: FirstWordsJumpListProps["firstWordsByChannel"];
  alignmentDrift?: AlignmentDriftRecord | null;
  onRealign?: () => Promise<unknown>;
  onDismissAlignmentDrift?: () => void;
  issues: readonly ReviewIssue[];
  reviewedIssueIds: ReadonlySet<string>;
  onMarkReviewed: (id: string) => void;
  onJumpToIssue: (issue: ReviewIssue) => void;
  onMarkSessionComplete?: () => void;
  sessionCompleteBusy?: boolean;
  audioLoadError?: string | null;
  waveformError?: string | null;
  showAudioPrepBanner?: boolean;
  onRetryAudio?: () => void;
  onRetryWaveform?: () => void;
}

const chip = "rounded border border-border px-1.5 text-xs";

export function ReviewStatusPanel(props: ReviewStatusPanelProps) {
  const openIssueCount = props.openIssueCount ?? 0;
  const drift = props.alignmentDrift;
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
        {typeof props.proofPercent === "number" && (
          <button type="button" className={chip} onClick={openReviewIssues} data-status-listened>
            Listened {props.proofPercent}%
          </button>
        )}
        {openIssueCount > 0 && (
          <button type="button" className={chip} onClick={openReviewIssues} data-status-issue-count>
            {issueCountText(openIssueCount)}
          </button>
        )}
      </div>
      {props.notice}
      {props.showAudioPrepBanner && (
        <p className="flex items-center gap-1 text-muted-foreground">
          <span className="inline-block animate-spin" aria-hidden="true">
            ◌
          </span>
          Preparing audio and waveform…
        </p>
      )}
      {props.audioLoadError && (
        <div className="text-red-500" data-audio-load-error>
          <p>{props.audioLoadError}</p>
          {props.onRetryAudio && (
            <button type="button" className={chip} onClick={props.onRetryAudio}>
              Rebuild TRM / retry audio
            </button>
          )}
        </div>
      )}
      {props.waveformError && (
        <div className="text-red-500" data-waveform-error>
          <p className="font-semibold">Waveform issue</p>
          <p>{props.waveformError}</p>
          {props.onRetryWaveform && (
            <button type="button" className={chip} onClick={props.onRetryWaveform}>
              Retry waveform
            </button>
          )}
        </div>
      )}
      {drift?.hasDrift && props.onRealign && props.onDismissAlignmentDrift && (
        <AlignmentDriftBanner drift={drift} onRealign={props.onRealign} onDismiss={props.onDismissAlignmentDrift} />
      )}
      <FirstWordsJumpList channelConfig={props.channelConfig} firstWordsByChannel={props.firstWordsByChannel} />
      <div ref={issuesBox}>
        <ReviewIssuesPanel
          open={issuesOpen}
          onOpenChange={setIssuesOpen}
          issues={props.issues}
          reviewedIds={props.reviewedIssueIds}
          onMarkReviewed={props.onMarkReviewed}
          onJumpToIssue={props.onJumpToIssue}
          proofPercent={props.proofPercent}
          onMarkSessionComplete={props.onMarkSessionComplete}
          sessionCompleteBusy={props.sessionCompleteBusy}
        />
      </div>
    </div>
  );
}
