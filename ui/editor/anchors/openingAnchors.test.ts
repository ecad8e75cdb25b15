import { describe, expect, it, vi } from "vitest";
import type { ChannelConfigEntry } from "../audio/multiChannelRules";
import { snapToSpeechOnset } from "../bind/speechOnset";
import type { EditorWord } from "../document/words";
import { reanchorFromAlternateSlice } from "./alternateSlice";
import { applyOpeningAnchors } from "./openingAnchorApply";
import {
  enablementOf,
  withEnablement,
  anchorCards,
  buildOpeningAnchors,
  cardSuggestion,
  confirmCards,
  confirmedAnchorsOf,
  initialDraft,
  notesWithAnchors,
  type OpeningAnchor,
  rebindAnchorPhrase,
  rebuildDrafts,
  verifyAnchorWords,
} from "./openingAnchors";
import { refineImportedTimingsBySentence } from "./sentenceRefine";

const NOW = "2026-12-15T10:00:00.000Z";
const w = (word: string, start: number, more: Partial<EditorWord> = {}): EditorWord => ({ word, start, end: start + 0.4, punctuation: "", isFiller: false, isCorrected: false, ...more });
const config = (labels: string[]): ChannelConfigEntry[] => labels.map((label, index) => ({ index, label, path: "", enabled: true, volume: 1 }));
const anchor = (more: Partial<OpeningAnchor> = {}): OpeningAnchor => ({ channelIndex: null, phrase: "", startSec: 0, endSec: 0, wordIndices: [], confirmedAt: NOW, source: "asr-default", ...more });

describe("the cards", () => {
  const twoChannel = [w("objection", 5, { channel: 1 }), w("sustained", 6, { channel: 1 }), w("later", 9, { channel: 1 })];
  const cases: [string, EditorWord[], number, Partial<OpeningAnchor>[]][] = [
    ["one channel with words in a two-channel recording: one card, that channel", twoChannel, 2, [{ channelIndex: 1, phrase: "objection sustained later", startSec: 5, wordIndices: [0, 1, 2] }]],
    ["a single-channel recording: the mix card", twoChannel, 1, [{ channelIndex: null, phrase: "objection sustained later", startSec: 5 }]],
    ["words without channels in a multichannel recording: one mix card", [w("THE_COURT_:", 0), w("Be", 1), w("seated.", 2)], 4, [{ channelIndex: null, phrase: "Be seated.", wordIndices: [0, 1, 2] }]],
    ["channels in ascending order, by start within each", [w("b", 3, { channel: 2 }), w("a", 1, { channel: 2 }), w("c", 2, { channel: 0 })], 4, [{ channelIndex: 0, phrase: "c" }, { channelIndex: 2, phrase: "a b", wordIndices: [1, 0] }]],
    ["no words: no card", [], 2, []],
    // the mix card holds the first talker's words only: it stops at another speaker, channel or label
    ["the mix card stops at the next speaker", [w("be", 1, { speaker: "S0" }), w("seated", 2, { speaker: "S0" }), w("thank", 3, { speaker: "S1" }), w("you", 4, { speaker: "S0" })], 1, [{ channelIndex: null, phrase: "be seated", wordIndices: [0, 1] }]],
    ["the mix card stops at the next channel", [w("be", 1, { channel: 0 }), w("seated", 2, { channel: 0 }), w("thank", 3, { channel: 2 })], 1, [{ channelIndex: null, phrase: "be seated", wordIndices: [0, 1] }]],
    ["the mix card stops at a label after the first words", [w("THE_COURT_:", 0), w("Be", 1), w("seated.", 2), w("MR_SMITH_:", 3), w("Thank", 4)], 4, [{ channelIndex: null, phrase: "Be seated.", wordIndices: [0, 1, 2] }]],
  ];
  it.each(cases)("%s", (_why, words, channelCount, expected) => {
    const anchors = buildOpeningAnchors(words, channelCount, NOW);
    expect(anchors).toHaveLength(expected.length);
    anchors.forEach((a, i) => expect(a).toMatchObject({ source: "asr-default", confirmedAt: NOW, ...expected[i] }));
  });

  it("a channel gives at most its first eight words; the card takes the channel's label and file, else the defaults", () => {
    const words = Array.from({ length: 10 }, (_, i) => w(`w${i}`, i, { channel: 0 }));
    const [first] = buildOpeningAnchors([...words, w("x", 1, { channel: 1 })], 2, NOW);
    expect(first).toMatchObject({ phrase: "w0 w1 w2 w3 w4 w5 w6 w7", startSec: 0, endSec: 7.4 });
    const cards = anchorCards(buildOpeningAnchors([w("a", 1, { channel: 0 }), w("b", 2, { channel: 1 })], 2, NOW), config([" Judge ", ""]), "/mix.flac", ["/ch1.flac"]);
    expect(cards.map((c) => [c.key, c.channelLabel, c.audioPath])).toEqual([
      ["ch-0", "Judge", "/ch1.flac"],
      ["ch-1", "Channel 2", "/mix.flac"],
    ]);
  });

  it("a suggestion shows while the name is empty, the default or the suggestion; a typed name hides it; the mix takes the first", () => {
    const channel = { channelIndex: 1 };
    expect(cardSuggestion(channel, "Channel 2", [undefined, " Witness "])).toBe("Witness");
    expect(cardSuggestion(channel, "", [undefined, "Witness"])).toBe("Witness");
    expect(cardSuggestion(channel, "Prosecutor", [undefined, "Witness"])).toBeNull();
    expect(cardSuggestion({ channelIndex: null }, "Anything", ["Magistrate"])).toBe("Magistrate");
    const [card] = anchorCards([anchor({ channelIndex: 1, startSec: 12 })], config(["", "Channel 2"]), "/mix", []);
    expect(initialDraft(card, 600, [undefined, "Witness"])).toMatchObject({ speakerLabel: "Witness", confirmed: false, alternateStart: 12, alternateEnd: 57 });
  });
});

describe("drafts rebuilt while the panel is open", () => {
  it("keep a typed name, a tick and an open alternate window; an untouched name takes the new suggestion; other first words start fresh", () => {
    const cards = anchorCards([anchor({ channelIndex: 0, phrase: "all rise", startSec: 2 }), anchor({ channelIndex: 1, phrase: "yes", startSec: 4 })], config(["", ""]), "/mix", []);
    const drafts = cards.map((c) => initialDraft(c, 0, []));
    drafts[0] = { ...drafts[0], speakerLabel: "Judge", confirmed: true };
    drafts[1] = { ...drafts[1], confirmed: true };
    const previous = cards.map((c, k) => ({ key: c.key, base: c.anchor, draft: drafts[k] }));
    const [judge, other] = rebuildDrafts(previous, cards, 600, ["Magistrate", "Witness"]);
    expect([judge.speakerLabel, judge.confirmed, judge.alternateEnd]).toEqual(["Judge", true, 47]);
    expect([other.speakerLabel, other.confirmed]).toEqual(["Witness", true]);
    const moved = anchorCards([anchor({ channelIndex: 0, phrase: "be seated", startSec: 9 })], config([""]), "/mix", []);
    expect(rebuildDrafts(previous, moved, 600, [])[0]).toMatchObject({ speakerLabel: "Channel 1", confirmed: false, phrase: "be seated" });
  });
});

describe("snapping to speech", () => {
  const analysis = { firstSpeechStart: 0, speechSegments: [{ start: 13, end: 20 }, { start: 7, end: 9 }] };
  const cases: [number, number | null][] = [
    [16, 13], // 3.0 s away: snaps
    [16.01, null], // 3.01 s away: does not
    [4, 7], // 3.0 s before an onset
    [3.99, null],
    [10, 13], // 3.0 s from both: the candidate listed first
    [8.2, 7],
  ];
  it.each(cases)("at %s s gives %s", (t, expected) => {
    expect(snapToSpeechOnset(analysis, t)).toBe(expected);
  });
  it("no analysis, or only a first speech start of 0, gives nothing", () => {
    expect(snapToSpeechOnset(null, 5)).toBeNull();
    expect(snapToSpeechOnset({ firstSpeechStart: 0, speechSegments: [] }, 0.5)).toBeNull();
  });
});

describe("rebinding an anchor to a phrase", () => {
  const words = [w("Good", 1, { channel: 0 }), w("—", 1.5, { channel: 0 }), w("morning,", 2, { channel: 0 }), w("other", 0.5, { channel: 1 })];
  it("the phrase walks the channel's words by start; a punctuation-only word matches any token", () => {
    expect(rebindAnchorPhrase(anchor({ channelIndex: 0 }), "good day morning", words, NOW)).toMatchObject({
      phrase: "good day morning",
      wordIndices: [0, 1, 2],
      startSec: 1,
      endSec: 2.4,
      source: "user-edited",
    });
  });
  it("prefixes match; no match changes only the phrase; an empty phrase changes nothing", () => {
    expect(rebindAnchorPhrase(anchor({ channelIndex: 0 }), "mor", words, NOW).wordIndices).toEqual([1]);
    const none = rebindAnchorPhrase(anchor({ channelIndex: 1, startSec: 9, wordIndices: [3] }), "zebra", words, NOW);
    expect(none).toMatchObject({ phrase: "zebra", startSec: 9, wordIndices: [3], source: "user-edited" });
    const same = anchor({ phrase: "kept" });
    expect(rebindAnchorPhrase(same, "   ", words)).toBe(same);
  });
});

describe("an alternate slice", () => {
  const words = [w("all", 1, { channel: 0 }), w("rise", 1.5, { channel: 0 }), w("court", 2, { channel: 0 }), w("other", 3, { channel: 1 })];
  const heardAt = (list: string[], from = 40) => list.map((word, i) => ({ word, start: from + i, end: from + i + 0.5 }));
  const slice = (heard: { word: string; start?: number; end?: number }[], userPhrase: string | null = null) =>
    reanchorFromAlternateSlice({ audioPath: "/ch1.flac", window: { startSec: 40, endSec: 85 }, words, anchor: anchor({ channelIndex: 0 }), userPhrase, transcribeSegment: async () => heard });

  it("moves the anchor and its words to where the phrase was heard; the list is copied only for changed times", async () => {
    const result = await slice(heardAt(["all", "rise"]));
    expect(result.anchor).toMatchObject({ phrase: "all rise", wordIndices: [0, 1], startSec: 40, endSec: 41.5, source: "alternate-slice" });
    expect(result.words.slice(0, 2).map((x) => [x.start, x.end])).toEqual([[40, 40.5], [41, 41.5]]);
    expect(words[0].start).toBe(1);
    const unchanged = await slice([{ word: "all", start: 1, end: 1.4 }, { word: "rise", start: 1.5, end: 1.9 }]);
    expect(unchanged.words).toBe(words);
  });

  const failures: [string, { word: string }[], string | null, string][] = [
    ["nothing heard", [], null, "No speech detected in that audio slice. Try a different time range."],
    ["a one-word phrase", heardAt(["all"]), null, "Type at least two words for the anchor phrase."],
    ["a typed phrase of labels only", heardAt(["all", "rise"]), "THE_COURT_:", "Type at least two words for the anchor phrase."],
    ["a phrase not in the slice", heardAt(["hello", "world"]), "all rise", "Could not match that phrase to the audio slice. Try different words or another time range."],
  ];
  it.each(failures)("%s fails with its message", async (_why, heard, phrase, message) => {
    await expect(slice(heard, phrase)).rejects.toThrow(message);
  });
});

describe("sentence refinement", () => {
  /** A sentence of `n` words from `start`, spread over `seconds`. */
  const sentence = (start: number, seconds: number, n = 3, more: Partial<EditorWord> = {}) =>
    Array.from({ length: n }, (_, i) => w(i === n - 1 ? "end." : "word", start + (i * seconds) / n, { end: start + ((i + 1) * seconds) / n, ...more }));
  const spreading = () => {
    let running = 0;
    let most = 0;
    const align = vi.fn(async (req: { startSec: number; endSec: number; words: unknown[] }) => {
      running += 1;
      most = Math.max(most, running);
      await new Promise((r) => setTimeout(r, 5));
      running -= 1;
      return req.words.map((_, i) => ({ start: 0.1 + i, end: 0.5 + i }));
    });
    return { services: { alignerAvailable: async () => true, align }, align, most: () => most };
  };

  it("a 30 s sentence is refined and a 31 s one is not; imported or unmarked words only; two alignments at a time", async () => {
    const words = [...sentence(0, 30), ...sentence(40, 31), ...sentence(80, 5, 3, { tokenOrigin: "whisperx" }), ...sentence(90, 5), ...sentence(100, 5, 3, { tokenOrigin: "imported" })];
    const { services, align, most } = spreading();
    const result = await refineImportedTimingsBySentence("/a.mp3", words, {}, services);
    expect(result.refinedCount).toBe(3);
    expect(align.mock.calls.map(([r]) => [r.startSec, r.endSec])).toEqual([[0, 30.05], [89.95, 95.05], [99.95, 105.05]]);
    expect(most()).toBe(2);
    expect(result.words.slice(0, 3).map((x) => [x.start, x.end, x.tokenOrigin])).toEqual([[0.1, 0.5, "aligned"], [1.1, 1.5, "aligned"], [2.1, 2.5, "aligned"]]);
    expect(result.words[3]).toBe(words[3]);
  });

  it("with speech segments a sentence is clipped to the one holding its midpoint, and one outside every segment is left", async () => {
    const words = [...sentence(10, 6), ...sentence(30, 4)];
    const { services, align } = spreading();
    const result = await refineImportedTimingsBySentence("/a.mp3", words, { speechSegments: [{ start: 11, end: 14 }] }, services);
    expect(result.refinedCount).toBe(1);
    expect(align.mock.calls.map(([r]) => [r.startSec, r.endSec])).toEqual([[10.95, 14.05]]);
  });

  it("a reply of another length or a failure leaves its sentence; no aligner or no words change nothing", async () => {
    const words = [...sentence(0, 3), ...sentence(5, 3)];
    const align = vi.fn().mockResolvedValueOnce([{ start: 0, end: 1 }]).mockRejectedValueOnce(new Error("aligner crashed"));
    expect((await refineImportedTimingsBySentence("/a.mp3", words, {}, { alignerAvailable: async () => true, align })).refinedCount).toBe(0);
    const none = await refineImportedTimingsBySentence("/a.mp3", words, {}, { alignerAvailable: async () => false, align });
    expect(none).toEqual({ words, refinedCount: 0 });
  });

  it("a change of speaker ends a sentence", async () => {
    const words = [w("yes", 0, { speaker: "A" }), w("no", 1, { speaker: "B" })];
    const { services, align } = spreading();
    await refineImportedTimingsBySentence("/a.mp3", words, {}, services);
    expect(align.mock.calls.map(([r]) => r.words)).toEqual([[{ word: "yes" }], [{ word: "no" }]]);
  });
});

describe("continuing", () => {
  it("the mix card's name becomes the anchor words' speaker and the only channel's label; channel cards rename their channel", () => {
    const words = [w("be", 1, { speaker: "SPEAKER_00" }), w("seated", 2, { speaker: "SPEAKER_00" }), w("thanks", 3, { speaker: "SPEAKER_01" })];
    const mixCards = anchorCards(buildOpeningAnchors(words, 1, NOW), config(["Channel 1"]), "/mix", []);
    const drafts = mixCards.map((c) => ({ ...initialDraft(c, 60, []), speakerLabel: " Magistrate ", phrase: "be seated", confirmed: true }));
    const mixed = confirmCards(mixCards, drafts, words, config(["Channel 1"]), NOW);
    expect(mixed.words.map((x) => x.speaker)).toEqual(["Magistrate", "Magistrate", "SPEAKER_01"]);
    expect(mixed.channelConfig[0].label).toBe("Magistrate");
    expect(mixed.anchors[0]).toMatchObject({ wordIndices: [0, 1], confirmedAt: NOW });
    // the card's own phrase, and one typed past the change of speaker, name only the first talker's words
    for (const phrase of [undefined, "be seated thanks"]) {
      const untouched = mixCards.map((c) => ({ ...initialDraft(c, 60, []), speakerLabel: "Magistrate", ...(phrase ? { phrase } : {}) }));
      expect(confirmCards(mixCards, untouched, words, config(["Channel 1"]), NOW).words.map((x) => x.speaker)).toEqual(["Magistrate", "Magistrate", "SPEAKER_01"]);
    }

    const channelWords = [w("a", 1, { channel: 0 }), w("b", 2, { channel: 1 })];
    const cards = anchorCards(buildOpeningAnchors(channelWords, 2, NOW), config(["Mic 1", "Mic 2"]), "/mix", []);
    const named = confirmCards(cards, cards.map((c, i) => ({ ...initialDraft(c, 60, []), speakerLabel: ["Judge", "Witness"][i] })), channelWords, config(["Mic 1", "Mic 2"]), NOW);
    expect(named.channelConfig.map((c) => c.label)).toEqual(["Judge", "Witness"]);
  });

  it("anchor words become verified by hand, a word already verified by hand keeps its record; the notes keep their keys", () => {
    const earlier = "2020-01-01T00:00:00.000Z";
    const words = [w("a", 0), w("b", 1, { verified: true, confirmedAs: "manual", confirmedAt: earlier }), w("c", 2)];
    const verified = verifyAnchorWords(words, [anchor({ wordIndices: [0, 1] })], NOW);
    expect(verified.map((x) => [x.verified, x.confirmed, x.confirmedAs, x.confirmedAt])).toEqual([
      [true, true, "manual", NOW],
      [true, undefined, "manual", earlier],
      [undefined, undefined, undefined, undefined],
    ]);
    const notes = notesWithAnchors('{"textImport":{"vadMethod":"silero"}}', [anchor({ confirmedAt: earlier })], NOW);
    expect(JSON.parse(notes).textImport).toEqual({ vadMethod: "silero" });
    expect(confirmedAnchorsOf(notes)?.anchors[0].confirmedAt).toBe(NOW);
    expect(confirmedAnchorsOf('{"openingAnchors":{"confirmedAt":"x","anchors":[]}}')).toBeNull();
  });

  it("the page's apply writes in order and marks the panel done only when every step went through", async () => {
    const steps: string[] = [];
    const target = (saved: boolean) => ({
      audioPath: "/a.mp3",
      speechSegments: [],
      previousConfig: config(["Channel 1"]),
      takeChannelConfig: () => void steps.push("config"),
      saveWordsNow: async () => (steps.push("words"), saved),
      storeChannelConfig: async () => void steps.push("store config"),
      writeNotes: async (edit: (n: string | null) => string) => void steps.push(`notes ${Object.keys(JSON.parse(edit(null)))}`),
      markDone: () => void steps.push("done"),
      refine: async () => {
        throw new Error("no aligner");
      },
    });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const confirmed = { anchors: [anchor({ wordIndices: [0] })], channelConfig: config(["Judge"]), words: [w("a", 0, { speaker: "Channel 1" })] };
    await applyOpeningAnchors(target(true), confirmed, NOW);
    expect(steps).toEqual(["config", "words", "store config", "notes openingAnchors", "done"]);
    expect(warn).toHaveBeenCalledWith("[opening-anchor] sentence forced-align refine skipped", expect.any(Error));
    steps.length = 0;
    await expect(applyOpeningAnchors(target(false), confirmed, NOW)).rejects.toThrow();
    expect(steps).toEqual(["config", "words"]);
  });
});

describe("leaving the opening anchors after Play", () => {
  it("gives back the enablement from before the first Play; a channel added since keeps its own", () => {
    const entry = (index: number, enabled: boolean): ChannelConfigEntry => ({ index, label: `Channel ${index + 1}`, path: `/rec/c${index}.mp3`, enabled, volume: 1 });
    const before = enablementOf([entry(0, true), entry(1, true), entry(2, false)]);
    // Play on channel 1's card soloed it; then channel 3 appeared
    const soloed = [entry(0, false), entry(1, true), entry(2, false), entry(3, true)];
    expect(withEnablement(soloed, before).map((c) => c.enabled)).toEqual([true, true, false, true]);
    expect(withEnablement(soloed, null)).toEqual(soloed);
  });
});
