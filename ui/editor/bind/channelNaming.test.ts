import { describe, expect, it } from "vitest";
import { applyChannelNames, channelNameSuggestion, channelNameValues, isPlaceholderChannelLabel, seedChannelNames } from "./channelNaming";

describe("channel naming form", () => {
  const labels: [string, boolean][] = [
    ["Mic 2", true],
    ["ch.3", true],
    ["CH3", true],
    [" track ", true],
    ["speaker 04", true],
    ["Channel", true],
    ["Witness", false],
    ["Mic two", false],
    ["Channel 2b", false],
  ];
  it.each(labels)("%j is a placeholder: %s", (label, placeholder) => {
    expect(isPlaceholderChannelLabel(label)).toBe(placeholder);
  });

  const channels = [
    { index: 0, label: "Mic 2" },
    { index: 1, label: "ch.3" },
    { index: 2, label: "Witness" },
    { index: 3, label: "Channel 4" },
  ];
  const suggested = ["Judge ", "Prosecutor", "Defence", ""];

  it("placeholders take their suggestions, a given name stays, no suggestion keeps the label", () => {
    expect(seedChannelNames(channels, suggested)).toEqual(["Judge", "Prosecutor", "Witness", "Channel 4"]);
  });

  it("a field offers its suggestion until the user types a name of their own", () => {
    expect(channelNameSuggestion("", 0, suggested)).toBe("Judge");
    expect(channelNameSuggestion("Channel 1", 0, suggested)).toBe("Judge");
    expect(channelNameSuggestion("Judge", 0, suggested)).toBe("Judge");
    expect(channelNameSuggestion("Witness", 2, suggested)).toBeNull();
    expect(channelNameSuggestion("", 3, suggested)).toBeNull();
  });

  it("apply trims the fields and a blank field keeps the old label", () => {
    expect(applyChannelNames(channels, [" Judge ", "", "Witness", "  "]).map((c) => c.label)).toEqual(["Judge", "ch.3", "Witness", "Channel 4"]);
  });
});

describe("names typed while the channel list changes", () => {
  it("keep their channel; a channel added later is seeded, one removed takes its name along", () => {
    const ch = (index: number) => ({ index, label: `Channel ${index + 1}` });
    const suggested = [null, "Witness"];
    const typed = { 0: "Judge Smith" };
    expect(channelNameValues([ch(0), ch(1)], suggested, typed)).toEqual(["Judge Smith", "Witness"]);
    // the set-up finds a third channel, then drops the second
    expect(channelNameValues([ch(0), ch(1), ch(2)], suggested, typed)).toEqual(["Judge Smith", "Witness", "Channel 3"]);
    expect(channelNameValues([ch(0), ch(2)], suggested, { ...typed, 2: "Clerk" })).toEqual(["Judge Smith", "Clerk"]);
  });
});
