// Court formatting of a piece of text by the language model, with the active (or a chosen) preset
// and the user's custom rules; the model's preamble line is dropped.
import { buildCourtFormatSystemPrompt, stripCourtFormatLlmPreamble } from "../../../pipeline/ts";
import { getUserSettings } from "../../client";
import { getActiveCourtFormatPreset, listCourtFormatPresets } from "../../settings/courtFormatStorage";
import { runLlmTextCompletion } from "../../zevuzoreduz/llmText";

export interface CourtFormatTextOptions {
  transcriptId?: string | null;
  presetId?: string | null;
  /** Given (null included), it takes the place of the stored custom rules. */
  customRules?: string | null;
  modelVersion?: string | null;
}

async function chosenPresetRules(presetId: string | null | undefined): Promise<string> {
  const active = await getActiveCourtFormatPreset();
  if (!presetId) return active.rulesText;
  const { presets } = await listCourtFormatPresets();
  return (presets.find((p) => p.id === presetId) ?? active).rulesText;
}

export async function courtFormatText(text: string, options: CourtFormatTextOptions = {}): Promise<string> {
  const settings = await getUserSettings();
  const customRules = options.customRules !== undefined ? options.customRules : (settings.courtFormatCustomRulesText ?? null);
  const systemPrompt = buildCourtFormatSystemPrompt({ presetRulesText: await chosenPresetRules(options.presetId), customRules });
  const { text: answer } = await runLlmTextCompletion({
    systemPrompt,
    userText: text,
    stepId: "court-format-llm",
    transcriptId: options.transcriptId,
    modelVersion: options.modelVersion,
  });
  return stripCourtFormatLlmPreamble(answer);
}
