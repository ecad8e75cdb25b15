// "Set up this transcript": transcribe the recording, or load an existing transcript text and time
// it by recognising a start window and an end window and matching the text's opening and closing
// phrases there; the words between the anchors are spread.
import { useEffect, useState } from "react";
import { detectFirstSpeechStart, selectTranscriptTextFiles } from "../../client";
import { readTranscriptTextFile, type TranscriptionAnchorResult } from "../../alignment/align";
import { closingTokens, countSpokenTokens, openingTokens, parseTranscriptText, usesClosingAnchor } from "../../alignment/textParse";
import { type AlignedWord, type AnchorMatch, DEFAULT_TEXT_ALIGNMENT_CONFIG, type PeaksLike, type RecognisedWord, type TextAlignmentConfig, type TranscriptTextParse } from "../../alignment/types";
import type { AudioWindow } from "../../alignment/windows";
import { formatClock } from "../document/formatters";
import { alignStartEnd, type AsrWindows, asrWindows, matchPairRows, mergeFirstSpeechStart, PENDING_WINDOWS, phraseAfterEdit, THRESHOLD_FIELDS } from "./asrImport";
import { failureText } from "../../common/failureText";
import { DialogFrame, runBusy, Spinner } from "./DialogFrame";

export type AsrImportStep = "choose" | "import" | "review";

export interface AsrImportDialogProps {
  /** Writes the speech analysis through the row's owner, built from the one the page holds. */
  writeActivityAnalysis: (edit: (held: unknown) => string) => Promise<void>;
  audioPath: string;
  durationSec: number;
  peaks: PeaksLike | null;
  onTranscribe: () => void;
  onImportComplete: (words: AlignedWord[]) => Promise<void>;
  onDismiss?: () => void;
  transcribeStarting?: boolean;
  initialStep?: AsrImportStep;
}

const ANCHOR_TOKENS = 10;
const PREVIEW_TOKENS = 40;
const percent = (fraction: number) => `${Math.round(fraction * 100)}%`;
const numberOf = (text: string) => {
  const n = Number(text);
  return Number.isFinite(n) ? n : 0;
};

/** A phrase shown as its tokens joined; typing keeps the text as typed until the field is left. */
function PhraseField({ label, tokens, onChange, marker }: { label: string; tokens: readonly string[]; onChange: (tokens: string[]) => void; marker: string }) {
  const [typed, setTyped] = useState<string | null>(null);
  return (
    <label className="block text-sm">
      <span className="block text-xs font-medium">{label}</span>
      <input
        className="w-full rounded border border-border px-2 py-1"
        value={typed ?? tokens.join(" ")}
        onChange={(e) => {
          setTyped(e.target.value);
          onChange(phraseAfterEdit(e.target.value, tokens));
        }}
        onBlur={() => setTyped(null)}
        {...{ [`data-asr-${marker}`]: "" }}
      />
    </label>
  );
}

function WindowFields({ prefix, window, durationSec, onChange }: { prefix: string; window: AudioWindow; durationSec: number; onChange: (w: AudioWindow) => void }) {
  const field = (label: string, key: keyof AudioWindow) => (
    <label className="block text-xs">
      <span className="block font-medium">{label}</span>
      <input
        type="number"
        min={0}
        max={durationSec}
        step={0.1}
        className="w-24 rounded border border-border px-1"
        value={window[key]}
        onChange={(e) => onChange({ ...window, [key]: numberOf(e.target.value) })}
      />
    </label>
  );
  return (
    <div className="flex gap-3">
      {field(`${prefix} snip begin (s)`, "startSec")}
      {field(`${prefix} snip end (s)`, "endSec")}
    </div>
  );
}

function MatchPairsTable({ title, match, tokens, asrWords }: { title: string; match: AnchorMatch | null; tokens: readonly string[]; asrWords: readonly RecognisedWord[] }) {
  const rows = matchPairRows(match, tokens, asrWords);
  if (rows.length === 0) return null;
  return (
    <table className="w-full text-xs" data-asr-pairs={title}>
      <caption className="text-left font-medium">{title}</caption>
      <thead>
        <tr>
          <th className="text-left">Import</th>
          <th className="text-left">ASR heard</th>
          <th className="text-left">Time</th>
        </tr>
      </thead>
      <tbody>
        {rows.map((r, i) => (
          <tr key={i} className={r.differs ? "bg-amber-100 text-amber-900" : undefined} data-pair-differs={r.differs ? "" : undefined}>
            <td>{r.imported}</td>
            <td>{r.heard}</td>
            <td>{r.time}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function Choice({ title, text, onClick, disabled, busy }: { title: string; text: string; onClick: () => void; disabled?: boolean; busy?: boolean }) {
  return (
    <button type="button" className="block w-full rounded border border-border p-3 text-left hover:bg-muted" disabled={disabled} onClick={onClick}>
      <span className="block text-sm font-semibold">
        {busy && <Spinner />}
        {title}
      </span>
      <span className="block text-xs text-muted-foreground">{text}</span>
    </button>
  );
}

export function AsrImportDialog({
  writeActivityAnalysis,
  audioPath,
  durationSec,
  peaks,
  onTranscribe,
  onImportComplete,
  onDismiss,
  transcribeStarting = false,
  initialStep = "choose",
}: AsrImportDialogProps) {
  const [step, setStep] = useState<AsrImportStep>(initialStep);
  const [windows, setWindows] = useState<AsrWindows>(PENDING_WINDOWS);
  const [textPath, setTextPath] = useState<string | null>(null);
  const [parse, setParse] = useState<TranscriptTextParse | null>(null);
  const [opening, setOpening] = useState<string[]>([]);
  const [closing, setClosing] = useState<string[]>([]);
  const [matchClosing, setMatchClosing] = useState(false);
  const [config, setConfig] = useState<TextAlignmentConfig>(() => ({ ...DEFAULT_TEXT_ALIGNMENT_CONFIG }));
  const [advancedOpen, setAdvancedOpen] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [result, setResult] = useState<TranscriptionAnchorResult | null>(null);
  const [busy, setBusy] = useState(false);

  // once per dialog: where speech begins sets the windows and is recorded with the transcript
  useEffect(() => {
    if (!audioPath) return;
    let current = true;
    (async () => {
      let first: number | null = null;
      try {
        first = (await detectFirstSpeechStart(audioPath)).firstSpeechStart;
      } catch {
        first = null;
      }
      if (!current) return;
      setWindows(asrWindows(durationSec, first));
      // where speech begins joins the analysis the page holds, keeping what it holds
      if (first !== null) await writeActivityAnalysis((held) => mergeFirstSpeechStart(held, first, new Date().toISOString())).catch(() => null);
    })();
    return () => {
      current = false;
    };
  }, []); // eslint-disable-line react-hooks/exhaustive-deps -- once per dialog, which opens on one recording: a new writer or length must not scan it again

  const chooseFile = async () => {
    setError(null);
    try {
      const path = (await selectTranscriptTextFiles())?.[0];
      if (!path) return;
      const parsed = parseTranscriptText(await readTranscriptTextFile(path));
      if (parsed.tokens.length === 0) {
        setError("No words found in the selected file.");
        return;
      }
      setTextPath(path);
      setParse(parsed);
      setOpening(openingTokens(parsed.tokens, ANCHOR_TOKENS));
      setClosing(closingTokens(parsed.tokens, ANCHOR_TOKENS));
      setMatchClosing(usesClosingAnchor(countSpokenTokens(parsed.tokens)));
      setStep("import");
    } catch (e) {
      setError(failureText(e, "Failed to read transcript file"));
    }
  };

  const run = async () => {
    if (!parse || opening.length === 0) return;
    setResult(null);
    await runBusy(setBusy, setError, "Alignment failed", async () => {
      const aligned = await alignStartEnd({
        audioPath,
        tokens: parse.tokens,
        paragraphs: parse.paragraphs,
        openingTokens: opening,
        closingTokens: closing,
        startWindow: windows.start,
        endWindow: windows.end,
        durationSec,
        peaks,
        matchClosing,
        alignmentConfig: config,
      });
      setResult(aligned);
      setStep("review");
    });
  };

  const apply = async () => {
    if (!result) return;
    await runBusy(setBusy, setError, "Failed to save imported transcript", async () => {
      await onImportComplete(result.words);
    });
  };

  const importChoice = (
    <Choice title="Import existing transcript" text="Load .txt or .docx, then align via start/end phrase checks on the audio." onClick={() => void chooseFile()} />
  );
  const back = (to: AsrImportStep) => () => {
    setError(null);
    setStep(to);
  };
  const button = "rounded border border-border px-2 py-1 text-sm";
  const primary = "rounded bg-primary px-2 py-1 text-sm text-primary-foreground";
  const previewTokens = parse?.tokens ?? [];
  return (
    <DialogFrame
      marker="asr-import-dialog"
      step={step}
      title="Set up this transcript"
      onClose={onDismiss}
      error={error}
      warnings={step === "review" ? (result?.warnings ?? []) : []}
    >
      {step === "choose" && (
        <div className="space-y-2">
          <Choice
            title="Transcribe from audio"
            text="Run WhisperX on the full recording (runs in the background)."
            disabled={transcribeStarting}
            busy={transcribeStarting}
            onClick={onTranscribe}
          />
          {importChoice}
          {onDismiss && (
            <button type="button" className={button} onClick={onDismiss}>
              Not now
            </button>
          )}
        </div>
      )}
      {step === "import" && !parse && (
        // opened here without a text (from the panel or the bind dialog): the text comes first
        <div className="space-y-2" data-asr-needs-file>
          <p className="text-sm">Choose the transcript text to align with this recording.</p>
          {importChoice}
          <button type="button" className={button} onClick={back("choose")}>
            Back
          </button>
        </div>
      )}
      {step === "import" && parse && (
        <div className="space-y-3">
          <div className="rounded border border-border p-2 text-sm" data-asr-preview>
            <span className="block text-xs font-medium">Preview</span>
            <p>
              {previewTokens.slice(0, PREVIEW_TOKENS).join(" ")}
              {previewTokens.length > PREVIEW_TOKENS ? "…" : ""}
            </p>
            <p className="text-xs text-muted-foreground" data-asr-preview-count>
              {`${previewTokens.length} words`}
              {parse.hasSpeakerLabels ? ` · ${parse.paragraphs.length} speaker blocks detected` : " · plain prose"}
            </p>
          </div>
          <PhraseField label="Opening phrase (start anchor)" tokens={opening} onChange={setOpening} marker="opening" />
          <WindowFields prefix="Start" window={windows.start} durationSec={durationSec} onChange={(start) => setWindows((w) => ({ ...w, start }))} />
          <label className="flex items-center gap-2 text-sm">
            <input type="checkbox" checked={matchClosing} onChange={(e) => setMatchClosing(e.target.checked)} data-asr-match-closing />
            Also match closing phrase (recommended for longer transcripts)
          </label>
          {matchClosing && (
            <>
              <PhraseField label="Closing phrase (end anchor)" tokens={closing} onChange={setClosing} marker="closing" />
              <WindowFields prefix="End" window={windows.end} durationSec={durationSec} onChange={(end) => setWindows((w) => ({ ...w, end }))} />
            </>
          )}
          <p className="text-xs text-muted-foreground">
            Speaker labels (e.g. HIS_HONOUR_:) are ignored for matching. Each snip runs a short ASR check on that part of the audio.
          </p>
          <button type="button" className="text-xs" onClick={() => setAdvancedOpen((o) => !o)} aria-expanded={advancedOpen}>
            {`${advancedOpen ? "▾" : "▸"} Advanced alignment thresholds`}
          </button>
          {advancedOpen && (
            <div className="grid grid-cols-2 gap-2" data-asr-thresholds>
              {THRESHOLD_FIELDS.map((f) => (
                <label key={f.key} className="block text-xs">
                  <span className="block font-medium">{f.label}</span>
                  <input
                    type="number"
                    min={f.min}
                    max={f.max}
                    step={f.step}
                    className="w-24 rounded border border-border px-1"
                    value={config[f.key]}
                    onChange={(e) => setConfig((c) => ({ ...c, [f.key]: numberOf(e.target.value) }))}
                  />
                </label>
              ))}
            </div>
          )}
          <div className="flex gap-2">
            <button type="button" className={button} onClick={back("choose")}>
              Back
            </button>
            <button type="button" className={primary} disabled={busy} onClick={() => void run()}>
              {busy && <Spinner />}
              Run start/end alignment
            </button>
          </div>
          <p className="text-xs text-muted-foreground" data-asr-source>{`Source: ${textPath ?? ""}`}</p>
        </div>
      )}
      {step === "review" && result && parse && (
        <div className="space-y-2 text-sm" data-asr-review>
          <p>{`Opening matched (${percent(result.openingMatch.confidence)})`}</p>
          <p>{`${result.openingMatch.matchedTokenCount} words anchored at ${formatClock(result.openingMatch.anchorStartSec)} – ${formatClock(result.openingMatch.anchorEndSec)}`}</p>
          {result.closingMatch && (
            <p>
              {`Closing matched (${percent(result.closingMatch.confidence)}): ${result.closingMatch.matchedTokenCount} words at ${formatClock(result.closingMatch.anchorStartSec)} – ${formatClock(result.closingMatch.anchorEndSec)}`}
            </p>
          )}
          <p data-asr-summary>{`${result.words.length} timed words ready · middle section distributed between anchors`}</p>
          <MatchPairsTable title="Opening match pairs" match={result.openingMatch} tokens={parse.tokens} asrWords={result.openingAsrWords} />
          {result.closingMatch && <MatchPairsTable title="Closing match pairs" match={result.closingMatch} tokens={parse.tokens} asrWords={result.closingAsrWords} />}
          <div className="flex gap-2">
            <button type="button" className={button} onClick={back("import")}>
              Adjust
            </button>
            <button type="button" className={primary} disabled={busy} onClick={() => void apply()}>
              {busy && <Spinner />}
              Apply to proofreader
            </button>
          </div>
        </div>
      )}
    </DialogFrame>
  );
}
