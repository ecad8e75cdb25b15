import { afterEach, describe, expect, it } from "vitest";
import { BUILT_IN_COURT_FORMAT_PRESETS } from "../../../pipeline/ts";
import { setInvokeBridge } from "../../client";
import { recordingBridge } from "../../testing/recordingBridge";
import { courtFormatText } from "./courtFormatText";

afterEach(() => setInvokeBridge());

const qld = BUILT_IN_COURT_FORMAT_PRESETS[1];
const userPreset = { id: "user/1", name: "Mine", rulesText: "MY RULES", createdAt: "x", updatedAt: "x" };
const settings = { activeCourtFormatPresetId: "user/1", courtFormatPresetsJson: JSON.stringify([userPreset]), courtFormatCustomRulesText: "Stored custom rule" };

function run(options: Parameters<typeof courtFormatText>[1]) {
  const calls = recordingBridge({
    get_user_settings: settings,
    run_replicate_llm: { text: "Here is the cleaned transcript:\nHIS HONOUR: Be seated.", predictionId: "p1", model: "default" },
  });
  return { calls, result: courtFormatText("his honour be seated", options) };
}

describe("courtFormatText", () => {
  it.each([
    [{}, "MY RULES", "Stored custom rule", "the active user preset and the stored custom rules"],
    [{ presetId: qld.id, customRules: null }, qld.rulesText.trim(), null, "a chosen preset; custom rules given as null drop the stored ones"],
    [{ presetId: "gone", customRules: " Mine only " }, "MY RULES", "Mine only", "an unknown preset id falls back to the active one"],
  ])("%o", async (options, rules, custom, _why) => {
    const { calls, result } = run(options);
    expect(await result).toBe("HIS HONOUR: Be seated.");
    const llm = calls.find((c) => c.name === "run_replicate_llm")!;
    const prompt = llm.args.systemPrompt as string;
    expect(prompt).toContain(`\n\n${rules}`);
    if (custom) expect(prompt.endsWith(`\n\nAdditional rules from user:\n${custom}`)).toBe(true);
    else expect(prompt).not.toContain("Additional rules from user:");
    expect(llm.args.userText).toBe("his honour be seated");
  });
});
