// One track's opening: the first words recognised there and when they start, the speaker's name,
// and another slice of audio to re-anchor from when they do not match what is heard.
import { openingWindow } from "../../alignment/windows";
import { formatVadMethodLabel } from "../../common/activityAnalysis";
import { formatClock } from "../document/formatters";
import type { AnchorCardDraft, AnchorCardModel } from "./openingAnchors";

export interface OpeningAnchorCardProps {
  card: AnchorCardModel;
  draft: AnchorCardDraft;
  suggestion: string | null;
  durationSec: number;
  scanMethod: string | undefined;
  onChange: (patch: Partial<AnchorCardDraft>) => void;
  onPlay: () => void;
  /** The speech onset near a time, or the time itself. */
  snap: (t: number) => number;
  onTranscribeSlice: () => void;
}

const seconds = (text: string) => {
  const n = Number(text);
  return Number.isFinite(n) ? n : 0;
};

export function OpeningAnchorCard({ card, draft, suggestion, durationSec, scanMethod, onChange, onPlay, snap, onTranscribeSlice }: OpeningAnchorCardProps) {
  const vad = formatVadMethodLabel(scanMethod);
  const button = "rounded border border-border px-2 py-0.5 text-xs";
  const secondsField = (label: string, value: number, set: (v: number) => void) => (
    <label className="block text-xs">
      <span className="block font-medium">{label}</span>
      <input type="number" min={0} max={durationSec} step={0.1} className="w-20 rounded border border-border px-1" value={value} onChange={(e) => set(seconds(e.target.value))} />
    </label>
  );
  return (
    <li className="space-y-2 rounded border border-border p-3" data-opening-anchor-card={card.key}>
      <div className="flex items-center gap-2 text-sm">
        <span aria-hidden="true" className="inline-block h-2.5 w-2.5 rounded-full" style={{ backgroundColor: card.colour }} />
        <span className="font-semibold">{card.channelIndex === null ? "Opening" : `Channel ${card.channelIndex + 1}`}</span>
        <span className="text-xs text-muted-foreground" data-anchor-start>{formatClock(draft.anchor.startSec)}</span>
        {vad && <span className="rounded bg-muted px-1 text-xs">{vad}</span>}
      </div>
      <label className="block text-xs">
        <span className="block font-medium">Speaker name</span>
        <input
          className="w-full rounded border border-border px-2 py-1 text-sm"
          value={draft.speakerLabel}
          placeholder={suggestion ?? "e.g. Magistrate, Witness"}
          onChange={(e) => onChange({ speakerLabel: e.target.value })}
          data-anchor-speaker
        />
      </label>
      {suggestion && draft.speakerLabel !== suggestion && (
        <button type="button" className="text-xs underline" onClick={() => onChange({ speakerLabel: suggestion })}>
          {`Use suggested: ${suggestion}`}
        </button>
      )}
      <label className="block text-xs">
        <span className="block font-medium">Opening phrase</span>
        <textarea className="w-full rounded border border-border px-2 py-1 text-sm" rows={2} value={draft.phrase} onChange={(e) => onChange({ phrase: e.target.value })} data-anchor-phrase />
      </label>
      <div className="flex flex-wrap items-center gap-2">
        <button type="button" className={button} onClick={onPlay}>
          Play
        </button>
        <button type="button" className={button} title="Snap anchor to nearest speech onset" onClick={() => onChange({ anchor: { ...draft.anchor, startSec: snap(draft.anchor.startSec) } })}>
          Snap to speech
        </button>
        <button type="button" className={button} onClick={() => onChange({ showAlternate: !draft.showAlternate })}>
          {draft.showAlternate ? "Hide alternate slice" : "Doesn't match"}
        </button>
        <label className="flex items-center gap-1 text-xs">
          <input type="checkbox" checked={draft.confirmed} onChange={(e) => onChange({ confirmed: e.target.checked })} data-anchor-confirmed />
          Sounds right
        </label>
      </div>
      {draft.showAlternate && (
        <div className="space-y-2 rounded bg-muted/50 p-2" data-anchor-alternate>
          <p className="text-xs">Pick a different time range and we'll transcribe a short slice from this channel.</p>
          <div className="flex gap-2">
            {secondsField("Start (s)", draft.alternateStart, (alternateStart) => onChange({ alternateStart }))}
            {secondsField("End (s)", draft.alternateEnd, (alternateEnd) => onChange({ alternateEnd }))}
          </div>
          <div className="flex flex-wrap gap-2">
            <button type="button" className={button} onClick={() => onChange({ alternateStart: snap(draft.alternateStart) })}>
              Snap to speech onset
            </button>
            <button
              type="button"
              className={button}
              onClick={() => {
                const w = openingWindow(durationSec, { firstSpeechStart: draft.alternateStart });
                onChange({ alternateStart: w.startSec, alternateEnd: w.endSec });
              }}
            >
              Use ~45s window
            </button>
          </div>
          <label className="block text-xs">
            <span className="block font-medium">Phrase (optional — defaults to ASR)</span>
            <input
              className="w-full rounded border border-border px-2 py-1 text-sm"
              placeholder="Type what you hear…"
              value={draft.alternatePhrase}
              onChange={(e) => onChange({ alternatePhrase: e.target.value })}
            />
          </label>
          {draft.alternateError && <p className="text-xs text-red-600" data-anchor-alternate-error>{draft.alternateError}</p>}
          {draft.alternateWarnings.map((w) => (
            <p key={w} className="text-xs text-amber-700">
              {w}
            </p>
          ))}
          <button type="button" className={button} disabled={draft.alternateBusy} onClick={onTranscribeSlice}>
            {draft.alternateBusy ? "Transcribing slice…" : "Transcribe slice & update anchor"}
          </button>
        </div>
      )}
    </li>
  );
}
