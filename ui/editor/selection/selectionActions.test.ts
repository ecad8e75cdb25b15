import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setInvokeBridge } from "../../client";
import { setTranscriptionStepFactory } from "../../alignment/recipeServices";
import type { RecognisedWord } from "../../alignment/types";
import { recordingBridge } from "../../testing/recordingBridge";
import type { WordsEdit } from "../document/commit";
import { WordsWriteBack } from "../document/writeBack";
import type { EditorWord } from "../document/words";
import { type AlternativeWording, adoptAlternative, cleanRetranscribeRange } from "./alternatives";
import { resolveIndexSelection, selectionFromTimeRange, splitAtSuggestedBoundary } from "./rangeEdits";
import { createSelectionActions, type SelectionActionsContext } from "./selectionActions";

const w = (word: string, start: number, extra: Partial<EditorWord> = {}): EditorWord => ({ word, start, end: start + 0.4, punctuation: "", isFiller: false, isCorrected: false, speaker: "A", ...extra });

function hearing(words: RecognisedWord[]) {
  setTranscriptionStepFactory(() => ({ id: "test-step", name: "Test", run: async () => ({ data: words }) }));
}

/** The actions over a word list held here, with a history that records its commits. */
function setup(initial: EditorWord[], more: Partial<SelectionActionsContext> = {}) {
  const state = { words: initial, alternatives: [] as AlternativeWording[], alerts: [] as string[], saved: [] as EditorWord[][], shown: [] as string[], stored: [] as AlternativeWording[][] };
  const commits: { words: EditorWord[]; edit: WordsEdit }[] = [];
  const actions = createSelectionActions({
    transcriptId: "t1",
    words: () => state.words,
    durationSec: () => 60,
    peaks: () => null,
    audio: () => ({ allMixPath: "/rec/mix.mp3", fileUrl: "file:///rec/file.mp3" }),
    channel: (index) => (index === 1 ? { path: "/rec/ch1.wav", label: "Witness" } : undefined),
    saveWordsNow: async (words) => {
      state.saved.push(words);
      state.words = words;
      return true;
    },
    commitEdit: (words, edit) => {
      commits.push({ words, edit });
      state.words = words;
    },
    onWordsChange: (words) => {
      state.words = words;
    },
    alternatives: () => state.alternatives,
    storeAlternatives: async (list) => {
      state.alternatives = list;
      state.stored.push(list);
    },
    showAlternative: (a) => state.shown.push(a.id),
    hideAlternative: () => {},
    showError: (m) => state.alerts.push(m),
    ...more,
  });
  return { state, commits, actions };
}

afterEach(() => {
  setInvokeBridge();
  setTranscriptionStepFactory();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const llmReply = (text: string) => ({ text, predictionId: "p1", model: "default" });
const spoken = [w("what", 1), w("is", 1.5), w("your", 2), w("name", 2.5, { speaker: "B" }), w("Aden", 3, { speaker: "B" })];

describe("applying formatted text to a time range", () => {
  beforeEach(() => {
    vi.spyOn(console, "error").mockImplementation(() => {});
  });

  it("Q&A by model: the lines become words over the selection's span, one history entry at its start", async () => {
    recordingBridge({ run_replicate_llm: llmReply("Q.  What is your name?\nA.  Aden."), append_transcript_usage_events: null });
    const { commits, actions } = setup(spoken);
    await actions.onConvertSelectionQA({ start: 1.2, end: 2.8 });
    expect(commits).toHaveLength(1);
    expect(commits[0].edit).toEqual({ editType: "FORMATTING_EDIT", description: "Applied Q&A (LLM)", meta: { anchorSec: 1 } });
    const next = commits[0].words;
    // "what" starts before the range but overlaps it; "Aden" starts after the range and stays
    expect(next.map((x) => x.word)).toEqual(["Q.", "What", "is", "your", "name?", "A.", "Aden.", "Aden"]);
    expect(next.slice(0, 7).every((x) => x.tokenOrigin === "llm" && x.speaker === "A")).toBe(true);
    expect(next[0].start).toBeCloseTo(1, 3);
    expect(next[6].end).toBeCloseTo(2.9, 2);
    expect(next[7]).toMatchObject({ word: "Aden", speaker: "B" });
    expect(next[7].start).toBeCloseTo(3, 1);
  });

  it.each([
    ["regex", "plain talk without markers", "No Q./A. lines found for regex formatting."],
    ["llm", "   ", "Q&A formatting returned empty text."],
  ] as const)("%s with nothing to keep shows its message and changes nothing", async (mode, answer, message) => {
    recordingBridge({ run_replicate_llm: llmReply(answer), append_transcript_usage_events: null });
    const { state, commits, actions } = setup([w("plain", 1), w("talk", 1.5)]);
    await actions.onApplyQA({ globalStartIndex: 0, globalEndIndex: 1, timeRange: { start: 1, end: 1.9 }, text: mode === "regex" ? answer : "", source: "lexical" }, mode);
    expect(state.alerts).toEqual([message]);
    expect(commits).toEqual([]);
  });

  it("a failing model shows the core's text", async () => {
    recordingBridge({ get_user_settings: { courtFormatCustomRulesText: null }, run_replicate_llm: () => Promise.reject("Replicate token missing") });
    const { state, commits, actions } = setup(spoken);
    await actions.onApplySelectionCourtFormat({ start: 0, end: 9 });
    expect(state.alerts).toEqual(["Replicate token missing"]);
    expect(commits).toEqual([]);
  });

  it("Australian spelling: changed words are marked corrected, one entry", async () => {
    const { commits, actions } = setup([w("the", 1), w("color", 1.5), w("center", 2)]);
    await actions.onApplySelectionAustralianSpelling({ start: 1.4, end: 3 });
    expect(commits[0].edit.description).toBe("Applied Australian spelling");
    expect(commits[0].words.map((x) => [x.word, x.isCorrected])).toEqual([["the", false], ["colour", true], ["centre", true]]);
  });
});

describe("confirmation and proof marks", () => {
  it("removing proof for a range is saved once, 1500 ms later, with no history entry", async () => {
    vi.useFakeTimers();
    const calls = recordingBridge({ update_transcript_data: null, schedule_tavik_document_sync: null });
    const writeBack = new WordsWriteBack({ transcriptId: "t1" });
    const confirmed = { confirmed: true, confirmedAt: "2026-12-15T10:00:00.000Z", confirmedAs: "manual" as const };
    writeBack.changeWords([w("one", 1, confirmed), w("two", 2, confirmed), w("three", 3, confirmed)]);
    await vi.advanceTimersByTimeAsync(1500);
    calls.length = 0;
    const { commits, actions } = setup(writeBack.currentWords, { words: () => writeBack.currentWords, onWordsChange: (words) => writeBack.changeWords(words) });
    actions.onRemoveProofForRange({ start: 1.9, end: 2.5 });
    expect(writeBack.currentWords[1]).not.toHaveProperty("confirmedAt");
    await vi.advanceTimersByTimeAsync(1499);
    expect(calls.filter((c) => c.name === "update_transcript_data")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    const saves = calls.filter((c) => c.name === "update_transcript_data");
    expect(saves).toHaveLength(1);
    const stored = JSON.parse(saves[0].args.rawJson as string) as EditorWord[];
    expect(stored.map((x) => x.confirmed)).toEqual([true, false, true]);
    expect(stored[1].confirmedAs).toBeUndefined();
    expect(commits).toEqual([]);
  });

  it("confirming a range marks its words by hand at one time and saves at once, outside the history", async () => {
    const { state, commits, actions } = setup([w("one", 1), w("two", 2), w("three", 3)]);
    await actions.onConfirmWordSelection({ start: 1.2, end: 2.1 });
    expect(state.saved).toHaveLength(1);
    const [one, two, three] = state.saved[0];
    expect([one.confirmed, two.confirmed, three.confirmed]).toEqual([true, true, undefined]);
    expect(one.confirmedAs).toBe("manual");
    expect(one.confirmedAt).toBe(two.confirmedAt);
    expect(commits).toEqual([]);
  });

  it("a speaker for a time range names the range in its entry", () => {
    const { commits, actions } = setup([w("one", 1), w("two", 62, { speaker: "A\u200B" }), w("three", 70)]);
    actions.onRenameSpeakerForTimeRange({ start: 0.5, end: 65 }, "  CH-1234 ");
    expect(commits[0].edit).toEqual({ editType: "SPEAKER_ASSIGNMENT", description: "Renamed speaker to CH-1234 (00:00:00.500–00:01:05.000)", meta: { anchorSec: 0.5 } });
    // the paragraph break the second word carried stays
    expect(commits[0].words.map((x) => x.speaker)).toEqual(["CH-1234", "CH-1234\u200B", "A"]);
  });
});

describe("the split at a suggested boundary", () => {
  const words = [w("a", 1), w("b", 2), w("c", 3, { speaker: "B" })];
  it.each([
    [2, ["A\u200B", undefined, undefined], "one speaker's paragraph splits before the word at the suggestion: the sign on the word before"],
    [1.99, ["A\u200B", undefined, undefined], "a word starting 10 ms after the suggestion counts"],
    [3, null, "the words on both sides have different speakers: nothing"],
    [0.5, null, "before the first word: nothing"],
  ])("at %s s", (t, speakers, _why) => {
    const next = splitAtSuggestedBoundary(words, t);
    if (speakers === null) expect(next).toBeUndefined();
    else expect(next!.map((x, i) => (x.speaker === words[i].speaker ? undefined : x.speaker))).toEqual(speakers);
  });
});

describe("alternative wordings", () => {
  it.each([
    [{ start: 5, end: 5.02 }, { start: 5, end: 5.1 }],
    [{ start: 8, end: 3 }, { start: 3, end: 8 }],
    [{ start: -2, end: 1 }, { start: 0, end: 1 }],
  ])("the range %o is recognised as %o", (range, clean) => expect(cleanRetranscribeRange(range)).toEqual(clean));

  it("re-transcribing a channel's 5.00–5.02 s cuts 5.00–5.10 s of its file and keeps the words as an alternative", async () => {
    const calls = recordingBridge({ extract_audio_segment: "/tmp/seg.wav", get_file_size: 2048 });
    hearing([{ word: "yes", start: 0, end: 0.08, speaker: "SPEAKER_00" }]);
    const { state, actions } = setup(spoken);
    await actions.onRetranscribeChannelRange(1, { start: 5, end: 5.02 });
    expect(calls.find((c) => c.name === "extract_audio_segment")?.args).toEqual({ filePath: "/rec/ch1.wav", startSec: 5, endSec: 5.1, channelIndex: null });
    const [alt] = state.alternatives;
    expect(alt).toMatchObject({ kind: "alt-transcription", source: "channel", channelIndex: 1, range: { start: 5, end: 5.1 } });
    expect(alt.id).toMatch(/^alt_\d+_[0-9a-z]{5}$/);
    expect(alt.words).toEqual([expect.objectContaining({ word: "yes", start: 5, end: 5.08, channel: 1, speaker: "Witness" })]);
    expect(state.shown).toEqual([alt.id]);
  });

  it('"Use this wording" over 10–20 s replaces the overlapping words in time order and drops the alternative', async () => {
    const words = [w("keep", 9), w("old", 10.5), w("older", 19.8), w("after", 20)];
    const alt: AlternativeWording = {
      kind: "alt-transcription",
      id: "alt_1_abcde",
      createdAt: "2026-12-15T10:00:00.000Z",
      source: "mix",
      range: { start: 10, end: 20 },
      channelIndex: null,
      words: [w("second", 15), w("first", 11)],
    };
    expect(adoptAlternative(words, alt).map((x) => x.word)).toEqual(["keep", "first", "second", "after"]);
    const { state, actions } = setup(words);
    state.alternatives = [alt, { ...alt, id: "alt_2_fghij" }];
    await actions.onMarkAlternativePrimary(alt.id);
    expect(state.saved.map((list) => list.map((x) => x.word))).toEqual([["keep", "first", "second", "after"]]);
    expect(state.stored.map((list) => list.map((a) => a.id))).toEqual([["alt_2_fghij"]]);
  });
});

describe("a time range as a selection", () => {
  it("runs from the first to the last overlapping word; a range between words selects none", () => {
    expect(selectionFromTimeRange(spoken, { start: 1.3, end: 2.1 })).toEqual({ globalStartIndex: 0, globalEndIndex: 2, timeRange: { start: 1, end: 2.4 }, text: "what is your", source: "time" });
    expect(selectionFromTimeRange(spoken, { start: 3.5, end: 9 })).toBeUndefined();
  });
});

describe("an index selection", () => {
  it.each([
    [{ globalStartIndex: 3, globalEndIndex: 1, text: "", source: "lexical" }, "is your name", "indices in either order, text from the words"],
    [{ globalStartIndex: 0, globalEndIndex: 99, text: " typed text ", source: "lexical" }, "typed text", "indices clamped into the list; the selection's own text wins"],
    [{ globalStartIndex: 0, globalEndIndex: -1, text: "", source: "time" }, undefined, "a time-only selection over no word"],
  ] as const)("%o → %s (%s)", (selection, text, _why) => {
    expect(resolveIndexSelection(spoken, { ...selection, timeRange: { start: 0, end: 1 } })?.text).toBe(text);
  });
});
