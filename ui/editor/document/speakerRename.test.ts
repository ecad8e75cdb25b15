import { describe, expect, it } from "vitest";
import { renameSpeakerFromTranscript } from "./speakerRename";
import { w } from "./testWords";

const Z = "\u200B";
const words = [w("a", 0, 1, { speaker: "Judge" }), w("b", 1, 2, { speaker: `Judge${Z}` }), w("c", 2, 3, { speaker: " Witness " }), w("d", 3, 4, { speaker: "Judge" })];
const channels = [
  { index: 0, label: "Judge", path: "/a.mp3" },
  { index: 1, label: "Witness", path: "/b.mp3" },
];
const speakers = (list: { speaker?: string }[]) => list.map((x) => x.speaker);

describe("rename from the transcript", () => {
  it("one segment: only the given words, indices outside the list skipped, a break sign kept", () => {
    const out = renameSpeakerFromTranscript(words, channels, { scope: "segment", newLabel: " Her Honour ", originalLabel: "Judge", globalWordIndices: [0, 1, 9] });
    expect(speakers(out!.words)).toEqual(["Her Honour", `Her Honour${Z}`, " Witness ", "Judge"]);
    expect(out!.description).toBe("Renamed segment to Her Honour");
    expect(out!.channelConfig).toBeUndefined();
  });

  it("everywhere: every word of the old label and the channel labelled with it", () => {
    const out = renameSpeakerFromTranscript(words, channels, { scope: "allChannel", newLabel: "Her Honour", originalLabel: " Judge ", globalWordIndices: [0] });
    expect(speakers(out!.words)).toEqual(["Her Honour", `Her Honour${Z}`, " Witness ", "Her Honour"]);
    expect(out!.channelConfig!.map((c) => c.label)).toEqual(["Her Honour", "Witness"]);
    expect(out!.channelConfig![0].path).toBe("/a.mp3");
    expect(out!.description).toBe("Renamed Judge → Her Honour");
  });

  const nothing: { what: string; request: Parameters<typeof renameSpeakerFromTranscript>[2] }[] = [
    { what: "a blank new label", request: { scope: "segment", newLabel: "  ", originalLabel: "Judge", globalWordIndices: [0] } },
    { what: "a segment without indices in the list", request: { scope: "segment", newLabel: "X", originalLabel: "Judge", globalWordIndices: [7] } },
    { what: "everywhere without an old label", request: { scope: "allChannel", newLabel: "X", originalLabel: " ", globalWordIndices: [0] } },
  ];
  it.each(nothing)("nothing for $what", ({ request }) => {
    expect(renameSpeakerFromTranscript(words, channels, request)).toBeUndefined();
  });
});
