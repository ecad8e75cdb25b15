// "Bind existing text": paste or load a transcript text, anchor its opening to the audio (by the
// words heard at the start of speech, or by tapping while the opening plays), review, apply.
import { useEffect, useState } from "react";
import { scanSpeechActivity, selectTranscriptTextFiles } from "../../client";
import { type ParsedActivityAnalysis, formatVadMethodLabel, speechScanToParsedActivity } from "../../common/activityAnalysis";
import { readTranscriptTextFile } from "../../alignment/align";
import { openingTokens, parseTranscriptText, spokenTokensOfText } from "../../alignment/textParse";
import type { AlignedWord, PeaksLike, TranscriptTextParse } from "../../alignment/types";
import { useAudioSyncStable, useAudioSyncTime } from "../audio/AudioSyncProvider";
import { formatClock } from "../document/formatters";
import { alignFromHeardPhrase, spreadTokensFromAnchor } from "./bindAlignment";
import { failureText } from "../../common/failureText";
import { DialogFrame, runBusy } from "./DialogFrame";
import { snapToSpeechOnset } from "./speechOnset";

export interface BindTextDialogProps {
  audioPath: string;
  durationSec: number;
  peaks: PeaksLike | null;
  onApply: (words: AlignedWord[]) => Promise<void>;
  onClose: () => void;
  onOpenAutoAlign?: () => void;
  initialTextPath?: string;
  activityAnalysis: ParsedActivityAnalysis | null;
}

type Step = "provide" | "method" | "heard" | "anchor" | "review";
const BOX_CHARS = 2000;
const OPENING_TOKENS = 12;
const PREVIEW_WORDS = 80;

const hasSpeech = (a: ParsedActivityAnalysis | null) => !!a && (a.speechSegments.length > 0 || a.silencePeriods.length > 0);

function PlayControls({ origin }: { origin: string }) {
  const { isPlaying, play, pause } = useAudioSyncStable();
  const time = useAudioSyncTime();
  return (
    <div className="flex items-center gap-2 text-sm">
      <button type="button" className="rounded border border-border px-2 py-1" onClick={() => (isPlaying ? pause(origin) : play(origin))}>
        {isPlaying ? "Pause" : "Play"}
      </button>
      <span data-bind-time>{formatClock(time)}</span>
    </div>
  );
}

export function BindTextDialog({ audioPath, durationSec, peaks, onApply, onClose, onOpenAutoAlign, initialTextPath, activityAnalysis }: BindTextDialogProps) {
  const audio = useAudioSyncStable();
  const [step, setStep] = useState<Step>("provide");
  const [text, setText] = useState("");
  const [parse, setParse] = useState<TranscriptTextParse | null>(null);
  const [opening, setOpening] = useState<string[]>([]);
  const [heard, setHeard] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [warnings, setWarnings] = useState<string[]>([]);
  const [openingMark, setOpeningMark] = useState<number | null>(null);
  const [closingMark, setClosingMark] = useState<number | null>(null);
  const [markClosing, setMarkClosing] = useState(false);
  const [preview, setPreview] = useState<AlignedWord[]>([]);
  const [previewBy, setPreviewBy] = useState<"heard" | "anchor">("anchor");
  const [busy, setBusy] = useState(false);
  const [scanned, setScanned] = useState<ParsedActivityAnalysis | null>(null);
  const [firstSpeech, setFirstSpeech] = useState<number | null>(null);
  const analysis = hasSpeech(activityAnalysis) ? activityAnalysis : scanned;

  const accept = (source: string, fullText: string | null) => {
    const parsed = parseTranscriptText(source);
    if (parsed.tokens.length === 0) {
      setError("No words found in the text.");
      return;
    }
    if (fullText !== null) setText(fullText.slice(0, BOX_CHARS));
    setParse(parsed);
    setOpening(openingTokens(parsed.tokens, OPENING_TOKENS));
    setHeard("");
    setError(null);
    setWarnings([]);
    setOpeningMark(null);
    setClosingMark(null);
    setPreview([]);
    setStep("method");
  };

  const readFile = async (path: string, fallback: string, live: () => boolean = () => true) => {
    try {
      const content = await readTranscriptTextFile(path);
      if (live()) accept(content, content);
    } catch (e) {
      if (live()) setError(failureText(e, fallback));
    }
  };

  useEffect(() => {
    if (!initialTextPath) return;
    let current = true;
    void readFile(initialTextPath, "Failed to read transcript text file", () => current);
    return () => {
      current = false;
    };
  }, [initialTextPath]); // eslint-disable-line react-hooks/exhaustive-deps -- read once per path handed in; readFile is made anew by each render

  const upload = async () => {
    setError(null);
    const paths = await selectTranscriptTextFiles().catch((e: unknown) => {
      setError(failureText(e, "Failed to read file"));
      return null;
    });
    if (paths?.[0]) await readFile(paths[0], "Failed to read file");
  };

  // entering the heard step finds where speech begins and plays from there
  useEffect(() => {
    if (step !== "heard" || firstSpeech !== null) return;
    let current = true;
    (async () => {
      let found: ParsedActivityAnalysis | null = hasSpeech(activityAnalysis) ? activityAnalysis : null;
      if (!found) {
        try {
          found = speechScanToParsedActivity(await scanSpeechActivity(audioPath));
          if (current) setScanned(found);
        } catch {
          found = null;
        }
      }
      if (!current) return;
      if (!found) {
        setFirstSpeech(0);
        return;
      }
      const at = Math.min(Math.max(0, found.firstSpeechStart), Math.max(0, durationSec - 0.1));
      setFirstSpeech(at);
      audio.seek(at, "bind-heard-first-speech");
    })();
    return () => {
      current = false;
    };
  }, [step]); // eslint-disable-line react-hooks/exhaustive-deps -- runs as the step is entered; the recording, its length and analysis are the dialog's one file

  const findAndAlign = async () => {
    if (!parse) return;
    setError(null);
    const tokens = spokenTokensOfText(heard);
    if (tokens.length < 2) {
      setError("Type at least two words you hear.");
      return;
    }
    if (audio.isPlaying) audio.pause("bind-heard");
    await runBusy(setBusy, setError, "Alignment failed", async () => {
      const result = await alignFromHeardPhrase({
        audioPath,
        tokens: parse.tokens,
        paragraphs: parse.paragraphs,
        heardPhraseTokens: tokens,
        durationSec,
        peaks,
        firstSpeechStart: firstSpeech ?? undefined,
      });
      setPreview(result.words);
      setWarnings(result.warnings);
      setOpeningMark(result.openingMatch.anchorStartSec);
      setClosingMark(null);
      setPreviewBy("heard");
      setStep("review");
    });
  };

  const spreadFrom = (start: number, end: number | null) => {
    if (!parse) return;
    setPreview(spreadTokensFromAnchor({ tokens: parse.tokens, paragraphs: parse.paragraphs, anchorStartSec: start, anchorEndSec: end, durationSec, peaks }));
    setWarnings([]);
    setPreviewBy("anchor");
    setStep("review");
  };
  const markOpening = () => {
    const t = audio.playheadTimeRef.current;
    const mark = snapToSpeechOnset(analysis, t) ?? t;
    setOpeningMark(mark);
    if (!markClosing) spreadFrom(mark, null);
  };
  const markClosingHere = () => {
    if (openingMark === null) return;
    const mark = audio.playheadTimeRef.current;
    setClosingMark(mark);
    spreadFrom(openingMark, mark);
  };

  const apply = async () => {
    await runBusy(setBusy, setError, "Failed to apply transcript", async () => {
      await onApply(preview);
    });
  };

  const spokenCount = parse ? parse.tokens.length : 0;
  const vad = formatVadMethodLabel(analysis?.scanMethod);
  const vadBadge = vad ? <span className="rounded bg-muted px-1 text-xs">{`VAD: ${vad}`}</span> : null;
  const anchorLine = `${preview.length} timed words · ${previewBy === "heard" ? "heard-phrase anchor" : "tap anchor"} ${openingMark === null ? "—" : formatClock(openingMark)}${openingMark === null ? "" : closingMark !== null ? ` → ${formatClock(closingMark)}` : " → end"}`;
  return (
    <DialogFrame marker="bind-text-dialog" step={step} title="Bind existing text" onClose={onClose} error={error} warnings={step === "review" ? warnings : []}>
        {step === "provide" && (
          <div className="space-y-2">
            <label className="block text-sm">
              <span className="block font-medium">Paste transcript text</span>
              <textarea className="w-full rounded border border-border p-2" rows={8} placeholder="Paste or type your transcript here…" value={text} onChange={(e) => setText(e.target.value)} data-bind-text />
            </label>
            <div className="flex gap-2">
              <button type="button" className="rounded bg-primary px-2 py-1 text-sm text-primary-foreground" disabled={!text.trim()} onClick={() => accept(text, null)}>
                Continue
              </button>
              <button type="button" className="rounded border border-border px-2 py-1 text-sm" onClick={() => void upload()}>
                Upload .txt / .docx
              </button>
            </div>
            {onOpenAutoAlign && (
              <p className="text-xs">
                Prefer automatic phrase matching?{" "}
                <button type="button" className="underline" onClick={onOpenAutoAlign}>
                  Use auto-align (ASR)
                </button>
              </p>
            )}
          </div>
        )}
        {step === "method" && (
          <div className="space-y-2">
            <p className="text-sm" data-bind-loaded>{`${spokenCount} words loaded. How do you want to anchor the text to audio?`}</p>
            <button type="button" className="block w-full rounded border border-border p-3 text-left" onClick={() => setStep("heard")}>
              <span className="block text-sm font-semibold">Type what you hear</span>
              <span className="block text-xs text-muted-foreground">Listen from first speech, type the words you hear, and we'll find them in your transcript.</span>
            </button>
            <button type="button" className="block w-full rounded border border-border p-3 text-left" onClick={() => setStep("anchor")}>
              <span className="block text-sm font-semibold">Mark when you hear it</span>
              <span className="block text-xs text-muted-foreground">Tap the playhead when the opening line is spoken — no AI needed.</span>
            </button>
            <button type="button" className="text-xs underline" onClick={() => setStep("provide")}>
              Edit text
            </button>
          </div>
        )}
        {step === "heard" && (
          <div className="space-y-2">
            <p className="text-sm">
              {firstSpeech === null ? "Finding where speech begins… " : `Playback starts near first speech (${formatClock(firstSpeech)}). `}
              Listen, then type the first words you hear. {vadBadge}
            </p>
            <div className="flex items-center gap-2">
              <PlayControls origin="bind-panel" />
              <button type="button" className="text-xs underline" onClick={() => audio.seek(firstSpeech ?? 0, "bind-heard-reseek")}>
                Jump to first speech
              </button>
            </div>
            <label className="block text-sm">
              <span className="block font-medium">What do you hear?</span>
              <input className="w-full rounded border border-border px-2 py-1" placeholder="Type the words you hear…" value={heard} onChange={(e) => setHeard(e.target.value)} data-bind-heard />
            </label>
            <p className="text-xs text-muted-foreground">We'll search your transcript for this phrase and lock it to the audio.</p>
            <div className="flex gap-2">
              <button type="button" className="rounded bg-primary px-2 py-1 text-sm text-primary-foreground" disabled={busy || !heard.trim()} onClick={() => void findAndAlign()}>
                Find and align
              </button>
              <button type="button" className="rounded border border-border px-2 py-1 text-sm" onClick={() => setStep("method")}>
                Back
              </button>
            </div>
          </div>
        )}
        {step === "anchor" && (
          <div className="space-y-2">
            <div className="rounded border border-border p-2 text-sm">
              <span className="block text-xs font-medium">Opening phrase</span>
              <span data-bind-opening>{opening.join(" ")}</span>
              <span className="block text-xs text-muted-foreground">{`${spokenCount} words total`}</span>
            </div>
            <p className="text-sm">Press play. When you hear the opening phrase above, tap Mark here. {vadBadge}</p>
            <PlayControls origin="bind-panel" />
            {openingMark !== null && <p className="text-sm" data-bind-opening-mark>{`Opening marked at ${formatClock(openingMark)}`}</p>}
            <button type="button" className="rounded bg-primary px-2 py-1 text-sm text-primary-foreground" onClick={markOpening}>
              Mark here — opening words
            </button>
            <label className="flex items-center gap-2 text-sm">
              <input type="checkbox" checked={markClosing} onChange={(e) => setMarkClosing(e.target.checked)} />
              Also mark closing phrase (longer recordings)
            </label>
            {markClosing && openingMark !== null && (
              <div className="space-y-1">
                <p className="text-sm">Play to the end of the transcript and mark when the closing words are spoken.</p>
                <button type="button" className="rounded border border-border px-2 py-1 text-sm" onClick={markClosingHere}>
                  Mark here — closing words
                </button>
              </div>
            )}
            {!markClosing && openingMark !== null && (
              <button type="button" className="text-sm underline" onClick={() => spreadFrom(openingMark, closingMark)}>
                Spread timings and preview →
              </button>
            )}
            <button type="button" className="block text-xs underline" onClick={() => setStep("method")}>
              ← Choose another method
            </button>
          </div>
        )}
        {step === "review" && (
          <div className="space-y-2">
            {preview.length > 0 && (
              <>
                <p className="max-h-40 overflow-y-auto rounded border border-border p-2 text-sm" data-bind-preview>
                  {preview.slice(0, PREVIEW_WORDS).map((w) => w.word).join(" ")}
                  {preview.length > PREVIEW_WORDS ? " …" : ""}
                </p>
                <p className="text-xs text-muted-foreground" data-bind-summary>{anchorLine}</p>
                <div className="flex gap-2">
                  <button type="button" className="rounded bg-primary px-2 py-1 text-sm text-primary-foreground" disabled={busy} onClick={() => void apply()}>
                    {busy ? "Applying…" : "Apply to editor"}
                  </button>
                  <button type="button" className="rounded border border-border px-2 py-1 text-sm" onClick={() => setStep(previewBy)}>
                    Re-anchor
                  </button>
                </div>
              </>
            )}
            {preview.length === 0 && (
              <button type="button" className="rounded border border-border px-2 py-1 text-sm" onClick={() => setStep(previewBy)}>
                Re-anchor
              </button>
            )}
          </div>
        )}
    </DialogFrame>
  );
}
