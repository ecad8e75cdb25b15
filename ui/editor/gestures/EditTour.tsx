// The six-step editing tour: a card above the bottom dock and a spotlight around what each step is
// about. It starts by itself once per page life until completed or skipped, and again whenever the
// shortcuts overlay asks for a replay; it moves on by watching what the user does.
import { useCallback, useEffect, useRef, useState } from "react";
import { WINDOW_EVENTS } from "../../common/storage";
import { useAudioSyncStable } from "../audio/AudioSyncProvider";
import { type EditorWord, joinWords } from "../document/words";
import { isEditTourCompleted, setEditTourCompleted } from "../editTour";
import { useEditHistory } from "../history/EditHistoryProvider";
import { useSegmentNavigation } from "../segments/SegmentNavigation";
import { advanceTour, countTokens, EDIT_TOUR_STEPS, startTour, type TourInputs, type TourState } from "./editTourModel";
import { blockRowElement, blockTextElement } from "./gestureDom";

const CHECK_MS = 200;
const SPOTLIGHT_POLL_MS = 400;
const SPOTLIGHT_PAD_PX = 8;

export interface EditTourProps {
  words: readonly EditorWord[];
  autoStart?: boolean;
  /** Brings a row to the centre of the view (the list's rows may not all be mounted). */
  centreBlock(blockIndex: number): void;
}

export function EditTour({ words, autoStart, centreBlock }: EditTourProps) {
  const [tour, setTour] = useState<TourState | null>(null);
  const tourRef = useRef(tour);
  tourRef.current = tour;
  const startedOnce = useRef(false);
  const sync = useAudioSyncStable();
  const navigation = useSegmentNavigation();
  const history = useEditHistory();
  const latest = useRef({ words, sync, navigation, history, centreBlock });
  latest.current = { words, sync, navigation, history, centreBlock };

  const start = useCallback(() => {
    startedOnce.current = true;
    setTour(startTour(joinWords(latest.current.words)));
    requestAnimationFrame(() => latest.current.centreBlock(0));
  }, []);
  const finish = useCallback(() => {
    setTour(null);
    setEditTourCompleted();
  }, []);

  useEffect(() => {
    if (autoStart && !startedOnce.current && words.length > 0 && !isEditTourCompleted()) start();
  }, [autoStart, words.length, start]);

  useEffect(() => {
    window.addEventListener(WINDOW_EVENTS.editTourReplay, start);
    return () => window.removeEventListener(WINDOW_EVENTS.editTourReplay, start);
  }, [start]);

  const active = tour !== null;
  useEffect(() => {
    if (!active) return;
    const check = () => {
      const { sync: s, navigation: nav, history: h } = latest.current;
      const editing = nav?.editingBlockIndex ?? null;
      const focusBlock = editing ?? s.pinnedWordClick?.blockIndex ?? 0;
      const row = blockRowElement(document, focusBlock);
      const blockText = row ? (blockTextElement(row).textContent ?? "") : "";
      const input: TourInputs = {
        wordPinned: !!s.pinnedWordClick,
        editing: editing !== null,
        blockText,
        tokenCount: countTokens(blockText),
        renamePending: !!nav?.pendingSpeakerRename,
        newestEditType: h?.entries[h.entries.length - 1]?.editType,
      };
      const current = tourRef.current;
      if (!current) return;
      const next = advanceTour(current, input);
      if (next === "completed") finish();
      else if (next !== current) setTour(next);
    };
    check();
    const timer = setInterval(check, CHECK_MS);
    return () => clearInterval(timer);
  }, [active, finish]);

  if (!tour) return null;
  const step = EDIT_TOUR_STEPS[tour.step - 1];
  return (
    <>
      <Spotlight selector={step.spotlight} />
      <aside
        className="fixed z-[60] w-80 rounded-lg border border-amber-400/50 bg-gray-900 p-4 text-sm text-gray-100 shadow-xl"
        style={{ bottom: "calc(var(--proofreader-bottom-dock-height, 7rem) + 1rem)", right: "calc(var(--proofreader-sidebar-width, 0px) + 1rem)" }}
        data-proofreader-edit-tour-card
        data-step={tour.step}
        aria-label="Editing basics"
      >
        <p className="text-xs font-semibold uppercase tracking-wide text-amber-300">{`Editing basics · ${tour.step} / ${EDIT_TOUR_STEPS.length}`}</p>
        <h2 className="mt-1 text-base font-semibold">{step.title}</h2>
        <p className="mt-1 text-gray-300">{step.body}</p>
        <div className="mt-3 flex justify-end">
          <button type="button" className="rounded px-2 py-1 text-xs text-gray-300 hover:bg-gray-800" onClick={finish}>
            Skip tour
          </button>
        </div>
      </aside>
    </>
  );
}

interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

const sameBox = (a: Box | null, b: Box | null) => a === b || (!!a && !!b && a.left === b.left && a.top === b.top && a.width === b.width && a.height === b.height);

/** A ring around the step's element with everything else dimmed; nothing when the element is absent. */
function Spotlight({ selector }: { selector: string }) {
  const [box, setBox] = useState<Box | null>(null);
  useEffect(() => {
    let observed: Element | null = null;
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(() => measure()) : null;
    const measure = () => {
      const element = document.querySelector(selector);
      if (element !== observed) {
        if (observed) observer?.unobserve(observed);
        if (element) observer?.observe(element);
        observed = element;
      }
      const rect = element?.getBoundingClientRect();
      const next = rect ? { left: rect.left - SPOTLIGHT_PAD_PX, top: rect.top - SPOTLIGHT_PAD_PX, width: rect.width + 2 * SPOTLIGHT_PAD_PX, height: rect.height + 2 * SPOTLIGHT_PAD_PX } : null;
      setBox((previous) => (sameBox(previous, next) ? previous : next));
    };
    measure();
    const timer = setInterval(measure, SPOTLIGHT_POLL_MS);
    window.addEventListener("scroll", measure, true);
    window.addEventListener("resize", measure);
    return () => {
      clearInterval(timer);
      observer?.disconnect();
      window.removeEventListener("scroll", measure, true);
      window.removeEventListener("resize", measure);
    };
  }, [selector]);
  if (!box) return null;
  return (
    <div
      className="pointer-events-none fixed z-[55] rounded-lg ring-2 ring-amber-400"
      style={{ ...box, boxShadow: "0 0 0 9999px rgba(2,6,23,0.72)" }}
      data-proofreader-edit-tour-spotlight
    />
  );
}
