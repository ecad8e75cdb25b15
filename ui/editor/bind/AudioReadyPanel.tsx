// In place of the transcript while a recording has no words yet: listen first, bind an existing
// text, or start a transcription (naming the channels first when they only carry placeholders).
import { useState } from "react";
import type { TrmSequenceAnalysis } from "../../zevuzoreduz/trmSequence";
import { ImportSelectionSummary } from "../../zevuzoreduz/ImportSelectionSummary";
import { RecordingStartField } from "../review/RecordingStartField";
import type { ChannelConfigEntry } from "../audio/multiChannelRules";
import { ChannelNamingGate } from "./ChannelNamingGate";
import { isReplaceableChannelLabel, type SuggestedLabels } from "./channelNaming";

export interface AudioReadyPanelProps {
  primaryAudioPath: string;
  scheduledStartAt: string | null;
  onScheduledStartAtChange: (iso: string | null) => void;
  waveformLoading: boolean;
  onListenDismiss: () => void;
  onBindText: () => void;
  onStartTranscribe: () => void;
  onAutoAlignImport?: () => void;
  transcribeStarting: boolean;
  channelConfig: readonly ChannelConfigEntry[];
  suggestedChannelLabels: SuggestedLabels;
  onChannelConfigChange?: (channels: ChannelConfigEntry[]) => void;
  hasMultiChannel: boolean;
  trmSourceCount: number;
  hasTrmSource: boolean;
  trmAnalysis: TrmSequenceAnalysis | null;
  trmAnalysisLoading: boolean;
}

function Choice({ title, text, onClick, disabled }: { title: string; text: string; onClick: () => void; disabled?: boolean }) {
  return (
    <button type="button" className="block w-full rounded border border-border p-3 text-left hover:bg-muted" disabled={disabled} onClick={onClick} data-audio-ready-choice={title}>
      <span className="block text-sm font-semibold">{title}</span>
      <span className="block text-xs text-muted-foreground">{text}</span>
    </button>
  );
}

export function AudioReadyPanel(props: AudioReadyPanelProps) {
  const [screen, setScreen] = useState<"main" | "transcribe-setup">("main");
  const start = (
    <RecordingStartField primaryAudioPath={props.primaryAudioPath} scheduledStartAt={props.scheduledStartAt} onScheduledStartAtChange={props.onScheduledStartAtChange} />
  );
  const needsNaming =
    props.hasMultiChannel && props.channelConfig.length > 0 && props.channelConfig.every((c) => isReplaceableChannelLabel(c.label, c.index));
  if (screen === "transcribe-setup") {
    return (
      <section className="space-y-3 rounded-lg border border-border p-4" data-audio-ready="transcribe-setup">
        <button type="button" className="text-xs underline" disabled={props.transcribeStarting} onClick={() => setScreen("main")}>
          Back to options
        </button>
        <h2 className="text-lg font-semibold">Transcribe to draft</h2>
        <p className="text-sm text-muted-foreground">Confirm session details, then start WhisperX. You can keep listening while transcription runs.</p>
        {start}
        {props.onChannelConfigChange ? (
          <ChannelNamingGate
            channels={props.channelConfig}
            suggestedLabels={props.suggestedChannelLabels}
            primaryLabel={props.transcribeStarting ? "Starting…" : "Start transcription"}
            skipLabel="Skip naming — use defaults"
            applyDisabled={props.transcribeStarting}
            onApply={(channels) => {
              props.onChannelConfigChange?.(channels);
              props.onStartTranscribe();
            }}
            onSkip={props.onStartTranscribe}
          />
        ) : (
          <button type="button" className="rounded bg-primary px-2 py-1 text-sm text-primary-foreground" disabled={props.transcribeStarting} onClick={props.onStartTranscribe}>
            Start transcription
          </button>
        )}
      </section>
    );
  }
  return (
    <section className="space-y-3 rounded-lg border border-border p-4" data-audio-ready="main">
      <h2 className="text-lg font-semibold">Audio ready</h2>
      <p className="text-sm text-muted-foreground">
        Press play in the toolbar to listen, then choose how to add text. Start time is picked up from the filename when available.
      </p>
      {props.waveformLoading && <p className="text-xs text-muted-foreground">Building waveform… playback works while this finishes.</p>}
      {start}
      <ImportSelectionSummary
        audioCount={Math.max(1, props.trmSourceCount)}
        hasTrm={props.hasTrmSource}
        loading={props.trmAnalysisLoading}
        analysis={props.trmAnalysis}
        policyTip={null}
      />
      <Choice title="Keep listening" text="Hide this panel and use the player. You can add text later from the toolbar." onClick={props.onListenDismiss} />
      <Choice title="Bind existing text" text="Paste or import a transcript, then type what you hear or tap-sync to the audio." onClick={props.onBindText} />
      <Choice
        title="Transcribe to draft"
        text="Run WhisperX to generate a draft you can proofread and export."
        disabled={props.transcribeStarting}
        onClick={() => (needsNaming ? setScreen("transcribe-setup") : props.onStartTranscribe())}
      />
      {props.onAutoAlignImport && (
        <p className="text-sm">
          Advanced:{" "}
          <button type="button" className="underline" onClick={props.onAutoAlignImport}>
            Auto-align with ASR
          </button>
        </p>
      )}
    </section>
  );
}
