import { describe, expect, it } from "vitest";
import {
  channelHasMixedSpeakers,
  channelSpeechExcerpts,
  dominantSpeakerPerChannel,
  isDefaultChannelLabel,
  isPlaceholderSpeaker,
  mergeLabelLists,
  nextWordStartAfter,
  relabelWordsFromChannelLabels,
  speakerSuggestions,
  speakerSummarySegments,
} from "./speakerLabels";
import { w } from "./testWords";

describe("placeholders and default labels", () => {
  const placeholders = ["SPEAKER_01", "speaker 2", "spk-3", "SPK_1", "Channel_2", "Channel 3", "ch 4", "CH-2", "Unknown", "Unknown Speaker", "other", "\u200B\u200B", undefined];
  it.each(placeholders)("%s is a placeholder", (s) => expect(isPlaceholderSpeaker(s)).toBe(true));
  it.each(["Judge", "Speaker A", "Otherwise"])("%s is not", (s) => expect(isPlaceholderSpeaker(s)).toBe(false));

  const labels: [string, number, boolean][] = [
    ["", 0, true],
    ["Channel 2", 1, true],
    ["Channel 3", 1, true], // any channel number form is a default
    ["mic 4", 0, true],
    ["Track1", 0, true],
    ["Judge", 0, false],
  ];
  it.each(labels)("'%s' on channel %i is a default label: %s", (label, index, want) => expect(isDefaultChannelLabel(label, index)).toBe(want));
});

describe("relabelling words from channel labels", () => {
  const config = [{ index: 0, label: "Judge" }, { index: 1, label: "Channel 2" }];
  const cases: { why: string; speakers: string[]; want: string[] }[] = [
    { why: "a channel whose only speaker is SPEAKER_00", speakers: ["SPEAKER_00", "SPEAKER_00"], want: ["Judge", "Judge"] },
    { why: "a channel named by its default label", speakers: ["Channel 1"], want: ["Judge"] },
    { why: "SPEAKER_00 and CHANNEL_0 together are left alone", speakers: ["SPEAKER_00", "CHANNEL_0"], want: ["SPEAKER_00", "CHANNEL_0"] },
    { why: "SPEAKER_00 and the name Prosecutor are left alone", speakers: ["SPEAKER_00", "Prosecutor"], want: ["SPEAKER_00", "Prosecutor"] },
    { why: "a break sign stays, written after the name", speakers: ["\u200BSPEAKER_00", "SPEAKER_00\u200B", "SPEAKER_00"], want: ["Judge\u200B", "Judge\u200B", "Judge"] },
  ];
  it.each(cases)("$why", ({ speakers, want }) => {
    const words = speakers.map((s, i) => w(`w${i}`, i, i + 1, { speaker: s, channel: 0 }));
    expect(relabelWordsFromChannelLabels(words, config).map((x) => x.speaker)).toEqual(want);
  });

  it("the same list when nothing changes; a name other than the previous label needs the placeholder rule", () => {
    const words = [w("a", 0, 1, { speaker: "Smith", channel: 0 }), w("b", 1, 2, { speaker: "SPEAKER_01", channel: 1 })];
    expect(relabelWordsFromChannelLabels(words, config)).toBe(words);
    const renamed = relabelWordsFromChannelLabels(words, config, { prevChannelConfig: [{ index: 0, label: "Smith" }] });
    expect(renamed.map((x) => x.speaker)).toEqual(["Judge", "SPEAKER_01"]);
    expect(relabelWordsFromChannelLabels(words, config, { prevChannelConfig: [{ index: 0, label: "Smith" }], onlyReplacePlaceholders: true })).toBe(words);
  });
});

describe("speakers per channel", () => {
  it("3 s of Smith is no dominant speaker; 5 s is", () => {
    expect(dominantSpeakerPerChannel([w("a", 0, 3, { speaker: "Smith", channel: 0 })])).toEqual([undefined]);
    expect(dominantSpeakerPerChannel([w("a", 0, 5, { speaker: "Smith", channel: 1 }), w("b", 5, 8, { speaker: "Jones", channel: 1 })])).toEqual([undefined, "Smith"]);
    expect(dominantSpeakerPerChannel([w("a", 0, 5, { speaker: "SPEAKER_00", channel: 0 })])).toEqual([]);
  });

  it("two names on one channel are mixed speakers", () => {
    expect(channelHasMixedSpeakers([w("a", 0, 1, { speaker: "A", channel: 0 }), w("b", 1, 2, { speaker: "SPEAKER_1", channel: 0 })])).toBe(false);
    expect(channelHasMixedSpeakers([w("a", 0, 1, { speaker: "A", channel: 0 }), w("b", 1, 2, { speaker: "B", channel: 0 })])).toBe(true);
  });

  it("excerpts stop before the word that would pass 900 characters, and name the channel's tag", () => {
    const long = "x".repeat(99);
    const words = Array.from({ length: 12 }, (_, i) => w(long, i, i + 1, { speaker: "Smith", channel: 0 }));
    const excerpt = channelSpeechExcerpts(words, 2);
    const [line, tag] = excerpt.get(0)!.split("\n");
    expect(line).toBe(`Speech excerpt: ${Array(9).fill(long).join(" ")}`);
    expect(tag).toBe("Dominant speaker tag on this channel: Smith");
    expect(excerpt.has(1)).toBe(false);
  });
});

describe("label lists, suggestions, summaries", () => {
  it("merges label lists position by position", () => {
    expect(mergeLabelLists([" A ", "", undefined], [null, "b", ""])).toEqual(["A", "b", undefined]);
  });

  it("suggests names without placeholders or case duplicates, in order", () => {
    const words = [w("a", 0, 1, { speaker: "smith" }), w("b", 1, 2, { speaker: "SPEAKER_00" })];
    const got = speakerSuggestions({
      words,
      speakerParagraphs: [{ speaker: "Jones" }, { speaker: "Clerk" }],
      channelLabels: ["Judge", " "],
      handoffContext: { suggestedSpeaker: "Smith", handoffBlockIndex: 0 },
    });
    expect(got).toEqual(["Smith", "Jones", "Clerk", "Judge"]);
  });

  it("summary segments come from the speaker-summary step, else from runs of one speaker", () => {
    const stored = [{ speaker: "A", start: 0, end: 9, text: "x", wordCount: 1 }];
    const steps = JSON.stringify([{ stepId: "speaker-summary", metadata: { speakerSummary: { humanReadableTranscript: { segments: stored } } } }]);
    const words = [w("a", 0, 1, { speaker: "A" }), w("b", 1, 2, { speaker: "A\u200B" }), w("c", 2, 3, { speaker: "B" })];
    expect(speakerSummarySegments(steps, words)).toEqual(stored);
    expect(speakerSummarySegments("{", words)).toEqual([
      { speaker: "A", start: 0, end: 2, text: "a b", wordCount: 2 },
      { speaker: "B", start: 2, end: 3, text: "c", wordCount: 1 },
    ]);
  });

  it("the next word start inside the window", () => {
    const words = [w("a", 1, 2), w("b", 5, 6)];
    expect([nextWordStartAfter(words, 1), nextWordStartAfter(words, 0.5), nextWordStartAfter(words, 5), nextWordStartAfter(words, 1, 2)]).toEqual([5, 1, undefined, undefined]);
  });
});
