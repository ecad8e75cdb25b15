// "Confirm opening anchors": once per transcript, before the first proofreading pass, the user
// checks the first words of each track against the audio, names its speaker and continues.
import { useEffect, useMemo, useRef, useState } from "react";
import { transcribeSegmentFromFile } from "../../alignment/transcription";
import { failureText } from "../../common/failureText";
import type { ParsedActivityAnalysis } from "../../common/activityAnalysis";
import { useAudioSyncStable, useAudioSyncTime } from "../audio/AudioSyncProvider";
import type { ChannelConfigEntry } from "../audio/multiChannelRules";
import { Spinner } from "../bind/DialogFrame";
import type { SuggestedLabels } from "../bind/channelNaming";
import { snapToSpeechOnset } from "../bind/speechOnset";
import { formatClock } from "../document/formatters";
import type { EditorWord } from "../document/words";
import { reanchorFromAlternateSlice } from "./alternateSlice";
import type { ConfirmedOpening } from "./openingAnchorApply";
import { type AnchorCardDraft, anchorCards, buildOpeningAnchors, cardSuggestion, type ChannelEnablement, confirmCards, enablementOf, initialDraft, rebuildDrafts, withEnablement } from "./openingAnchors";
import { OpeningAnchorCard } from "./OpeningAnchorCard";

export interface OpeningAnchorsPanelProps {
  open: boolean;
  words: readonly EditorWord[];
  channels: readonly ChannelConfigEntry[];
  channelCount: number;
  suggestedLabels: SuggestedLabels;
  mixAudioPath: string;
  channelPaths: readonly string[];
  durationSec: number;
  activityAnalysis: ParsedActivityAnalysis | null;
  channelConfig: readonly ChannelConfigEntry[];
  onChannelConfigChange: (config: ChannelConfigEntry[]) => void;
  onApply: (confirmed: ConfirmedOpening) => Promise<void>;
  onSkip: () => void;
  /** The enablement from before the first Play as stored with the anchors (an earlier visit's Play), or null. */
  enablementBeforePlay: ChannelEnablement | null;
  /** Stores the enablement from before the first Play (null: there is none to give back any more). */
  onEnablementBeforePlay: (enablement: ChannelEnablement | null) => void;
}

// under the navbar: the main column's sticky header sits beside the panel, not above it
const TOP = "var(--app-navbar-height, 0px)";

/** The footer's playhead line; it alone follows the playhead, so the cards do not redraw with it. */
function PlayheadLine({ unconfirmed }: { unconfirmed: boolean }) {
  const playhead = useAudioSyncTime();
  return <p data-opening-anchors-playhead>{`Playhead: ${formatClock(playhead)}${unconfirmed ? " — confirm each card before continuing" : ""}`}</p>;
}

export function OpeningAnchorsPanel(props: OpeningAnchorsPanelProps) {
  const { open, words, channels, channelCount, suggestedLabels, mixAudioPath, channelPaths, durationSec, activityAnalysis, channelConfig } = props;
  const audio = useAudioSyncStable();
  const anchors = useMemo(() => buildOpeningAnchors(words, channelCount), [words, channelCount]);
  const cards = useMemo(() => anchorCards(anchors, channels, mixAudioPath, channelPaths), [anchors, channels, mixAudioPath, channelPaths]);
  // turning a channel on or off (Play solos it) changes the list but not the cards, and keeps the drafts
  const draftSeed = JSON.stringify([cards.map((c) => [c.key, c.channelLabel, c.anchor.phrase, c.anchor.startSec]), durationSec, suggestedLabels]);
  const [drafts, setDrafts] = useState<AnchorCardDraft[]>(() => cards.map((c) => initialDraft(c, durationSec, suggestedLabels)));
  const draftsBuiltFor = useRef(cards);
  useEffect(() => {
    const before = draftsBuiltFor.current;
    draftsBuiltFor.current = cards;
    // from the drafts as they are now, so an edit made since the last render is kept
    setDrafts((current) => rebuildDrafts(before.flatMap((c, k) => (current[k] ? [{ key: c.key, base: c.anchor, draft: current[k] }] : [])), cards, durationSec, suggestedLabels));
  }, [draftSeed]); // eslint-disable-line react-hooks/exhaustive-deps
  const [working, setWorking] = useState<readonly EditorWord[]>(words);
  useEffect(() => setWorking(words), [words]);
  const workingRef = useRef(working);
  workingRef.current = working;
  const [saving, setSaving] = useState(false);
  // "Play" solos the card's channel; leaving the panel gives back the enablement from before the
  // first Play, of this visit or, as stored, of an earlier one
  const playedHere = useRef<ChannelEnablement | null>(null);
  const beforePlay = () => playedHere.current ?? props.enablementBeforePlay;

  if (!open || cards.length === 0 || drafts.length !== cards.length) return null;

  const patch = (k: number, change: Partial<AnchorCardDraft>) => setDrafts((all) => all.map((d, i) => (i === k ? { ...d, ...change } : d)));
  const snap = (t: number) => snapToSpeechOnset(activityAnalysis, t) ?? t;
  const playFrom = (time: number, reason: string) => {
    audio.seek(time, reason);
    if (!audio.isPlaying) audio.play(reason);
  };
  const play = (k: number) => {
    const card = cards[k];
    if (channelConfig.length > 0 && beforePlay() === null) {
      playedHere.current = enablementOf(channelConfig);
      props.onEnablementBeforePlay(playedHere.current);
    }
    if (channelConfig.length > 0) props.onChannelConfigChange(channelConfig.map((c) => ({ ...c, enabled: card.channelIndex === null || c.index === card.channelIndex })));
    playFrom(drafts[k].anchor.startSec, "opening-anchor");
  };
  const transcribeSlice = async (k: number) => {
    const draft = drafts[k];
    patch(k, { alternateBusy: true, alternateError: null, alternateWarnings: [] });
    try {
      const result = await reanchorFromAlternateSlice({
        audioPath: cards[k].audioPath,
        window: { startSec: draft.alternateStart, endSec: draft.alternateEnd },
        words: workingRef.current,
        anchor: draft.anchor,
        userPhrase: draft.alternatePhrase.trim() || null,
        transcribeSegment: transcribeSegmentFromFile,
      });
      setWorking(result.words);
      patch(k, { alternateBusy: false, anchor: result.anchor, phrase: result.anchor.phrase, confirmed: true, alternateWarnings: result.warnings });
      playFrom(result.anchor.startSec, "opening-anchor-alt");
    } catch (error) {
      patch(k, { alternateBusy: false, alternateError: failureText(error, "Alternate slice failed") });
    }
  };
  const ready = drafts.every((d) => d.speakerLabel.trim() !== "" && d.confirmed) && !saving;
  const proceed = async () => {
    setSaving(true);
    try {
      await props.onApply(confirmCards(cards, drafts, working, withEnablement(channelConfig, beforePlay())));
    } catch (error) {
      // the panel stays open for another try; nothing was marked done
      console.error("[opening-anchor] apply failed", error);
    } finally {
      setSaving(false);
    }
  };
  const skip = () => {
    const before = beforePlay();
    if (before) {
      props.onChannelConfigChange(withEnablement(channelConfig, before));
      props.onEnablementBeforePlay(null);
    }
    props.onSkip();
  };
  const unconfirmed = drafts.some((d) => !d.confirmed);
  return (
    <>
      <div
        aria-hidden="true"
        className="fixed left-0 z-40 bg-black/30"
        style={{ top: TOP, right: "min(22rem, 100vw)", bottom: "var(--proofreader-bottom-dock-height, 7rem)" }}
        data-opening-anchors-backdrop
      />
      <aside
        role="dialog"
        aria-modal="true"
        aria-labelledby="opening-anchors-title"
        className="fixed right-0 bottom-0 z-50 flex w-full max-w-[22rem] flex-col border-l border-border bg-card text-card-foreground shadow-lg"
        style={{ top: TOP }}
        data-opening-anchors-panel
      >
        <div className="flex items-start justify-between gap-2 border-b border-border p-3">
          <div>
            <h2 id="opening-anchors-title" className="text-base font-semibold">Confirm opening anchors</h2>
            <p className="text-xs text-muted-foreground">
              Check the first words on each track match what you hear, name each speaker, then continue. These anchors help keep timings aligned.
            </p>
          </div>
          <button type="button" aria-label="Skip" onClick={skip}>
            ×
          </button>
        </div>
        <ul className="flex-1 space-y-3 overflow-y-auto p-3">
          {cards.map((card, k) => (
            <OpeningAnchorCard
              key={card.key}
              card={card}
              draft={drafts[k]}
              suggestion={cardSuggestion(card, drafts[k].speakerLabel, suggestedLabels)}
              durationSec={durationSec}
              scanMethod={activityAnalysis?.scanMethod}
              onChange={(change) => patch(k, change)}
              onPlay={() => play(k)}
              snap={snap}
              onTranscribeSlice={() => void transcribeSlice(k)}
            />
          ))}
        </ul>
        <div className="space-y-2 border-t border-border p-3 text-xs">
          <PlayheadLine unconfirmed={unconfirmed} />
          <div className="flex justify-end gap-2">
            <button type="button" className="rounded border border-border px-2 py-1 text-sm" onClick={skip}>
              Skip for now
            </button>
            <button type="button" className="rounded bg-primary px-2 py-1 text-sm text-primary-foreground" disabled={!ready} onClick={() => void proceed()}>
              {saving ? (
                <>
                  <Spinner />
                  Saving…
                </>
              ) : (
                "Continue proofreading"
              )}
            </button>
          </div>
        </div>
      </aside>
    </>
  );
}
