// The interface's one language-model path outside recipes: run the completion, record its cost on
// the transcript, answer the trimmed text. The Q&A formatter and the clipboard helper sit on it.
import { runReplicateLLM } from "../client";
import { randomUuid } from "../common/uuid";
import { type AiUsageEvent, appendAiUsageEvents, llmIdempotencyKey, replicateUsageCostUsd } from "../../pipeline/ts";

export interface RunReplicateLlmResult {
  text: string;
  predictionId: string;
  model: string;
  metrics?: unknown;
  usage?: unknown;
  predictionStatus?: string | null;
  predictionCreatedAt?: string | null;
  predictionStartedAt?: string | null;
  predictionCompletedAt?: string | null;
  predictionError?: string | null;
  requestId?: string | null;
}

export interface LlmTextCompletionInput {
  systemPrompt: string;
  userText: string;
  stepId?: string;
  transcriptId?: string | null;
  modelVersion?: string | null;
}

const estimateTokens = (length: number) => Math.max(0, Math.ceil(length / 4));

export function buildLlmUsageEvent(
  input: LlmTextCompletionInput & { transcriptId: string },
  reply: RunReplicateLlmResult,
  now = Date.now(),
): AiUsageEvent {
  const id = randomUuid();
  const inputTokens = estimateTokens(input.systemPrompt.length + input.userText.length);
  const outputTokens = estimateTokens((reply.text ?? "").length);
  const orNull = <T>(v: T | undefined | null) => v ?? null;
  return {
    id,
    clientEventId: id,
    idempotencyKey: llmIdempotencyKey(input.transcriptId, reply.predictionId),
    kind: "LLM_COMPLETION",
    provider: "replicate",
    model: reply.model,
    createdAt: new Date(now).toISOString(),
    transcriptId: input.transcriptId,
    executionId: null,
    recipeIdSnapshot: null,
    stepIdSnapshot: input.stepId || "llm-text-completion",
    stepOrder: null,
    inputTokens,
    outputTokens,
    totalTokens: inputTokens + outputTokens,
    audioSecondsBilled: null,
    costUsd: replicateUsageCostUsd(reply.usage, { predictionId: reply.predictionId, transcriptId: input.transcriptId }),
    externalRequestId: orNull(reply.requestId),
    providerStatus: orNull(reply.predictionStatus),
    providerCreatedAt: orNull(reply.predictionCreatedAt),
    providerStartedAt: orNull(reply.predictionStartedAt),
    providerCompletedAt: orNull(reply.predictionCompletedAt),
    metadata: {
      predictionId: reply.predictionId,
      replicate: {
        predictionId: reply.predictionId,
        requestId: orNull(reply.requestId),
        status: orNull(reply.predictionStatus),
        createdAt: orNull(reply.predictionCreatedAt),
        startedAt: orNull(reply.predictionStartedAt),
        completedAt: orNull(reply.predictionCompletedAt),
        metrics: orNull(reply.metrics),
        usage: orNull(reply.usage),
        error: orNull(reply.predictionError),
      },
      metrics: orNull(reply.metrics),
      usage: orNull(reply.usage),
    },
    sourceDevice: "desktop",
    usageStage: "text-to-text",
  };
}

export async function runLlmTextCompletion(input: LlmTextCompletionInput): Promise<{ text: string; result: RunReplicateLlmResult }> {
  const result = (await runReplicateLLM(input.systemPrompt, input.userText, input.modelVersion)) as RunReplicateLlmResult;
  if (input.transcriptId) {
    const event = buildLlmUsageEvent({ ...input, transcriptId: input.transcriptId }, result);
    try {
      await appendAiUsageEvents(input.transcriptId, [event]);
    } catch (error) {
      console.warn(`AI usage ledger append (${input.stepId || "llm-text-completion"}) skipped`, error);
    }
  }
  return { text: (result.text ?? "").trim(), result };
}

const QA_FORMAT_SYSTEM_PROMPT = `You are a court transcriptionist assistant. Your task is to VERY CONSERVATIVELY detect and reformat only the most obvious Q&A sections where a witness is being formally examined.

Rules for Question and Answers:

The following format is adapted for the transcription:

Q.  [question]
A.  [answer]

Example:
Q.  What is your name?
A.  Aden.
Q.  Why are you here?
A.  I killed a man.

EXTREMELY STRICT CRITERIA for Q&A formatting - ALL must be met:

    1. It MUST be an actual witness examination section (following examination headings like <EXAMINATION-IN-CHIEF BY MR SURNAME>)
    2. It MUST involve at least TWO different speakers alternating consistently
    3. It MUST be a series of at least 5-6 direct questions followed by specific answers
    4. Questions MUST be seeking factual information, not rhetorical or conversational
    5. The Q&A pattern MUST be very clear and obvious
    6. DO NOT apply Q&A formatting to:
       - Single speaker monologues or speeches
       - Judicial remarks or instructions
       - Opening/closing statements
       - Procedural discussions
       - Rhetorical questions within regular speech
       - Conversational exchanges that aren't formal examination
       - Any content where you're unsure about the Q&A pattern
       - Mixed content with interruptions or complex speaker interactions
       - Content that doesn't clearly follow a question-answer pattern

If you are unsure whether content qualifies as Q&A, DO NOT apply Q&A formatting. Leave it in original speaker format.

Q&A formatting rules:
- Fix speaker attribution errors in Q&A blocks (e.g., "A.  (HIS HONOUR) Yes" should be "HIS HONOUR: Yes")
- Clean up interrupted or incomplete questions/answers within Q&A sections
- Ensure proper punctuation and spacing in Q&A format
- Handle judicial interjections properly (HIS HONOUR/HER HONOUR as separate speakers, not within A.  responses)
- Ensure questions end with question marks
- Use Australian English spelling in Q&A text

Instructions:
A) EXTREMELY CONSERVATIVELY detect Q&A sections - only apply to the most obvious formal witness examinations with very clear alternating speakers.
B) Change format from "SPEAKER: TEXT" to "Q. [question]" and "A. [answer]" ONLY for sections that meet ALL strict criteria above.
C) Leave ALL other content in original speaker format, including single-speaker sections, judicial remarks, and procedural discussions.
D) Preserve all formal court elements (swearing-in, exhibits, examination headers) exactly as they appear.
E) When in doubt, DO NOT apply Q&A formatting - preserve original speaker format.
F) If there's any ambiguity about whether content should be Q&A formatted, leave it in speaker format.

Return ONLY the cleaned transcript text – no commentary, no JSON, no metadata. and remove the start like 'Here is the cleaned transcript:'.`;

export async function formatTranscriptAsQa(
  text: string,
  { transcriptId, modelVersion }: { transcriptId?: string | null; modelVersion?: string | null } = {},
): Promise<string> {
  const { text: answer } = await runLlmTextCompletion({
    systemPrompt: QA_FORMAT_SYSTEM_PROMPT,
    userText: text,
    stepId: "qa-llm-format",
    transcriptId,
    modelVersion,
  });
  return answer;
}

/** Keeps only question and answer lines, each with its marker and two spaces. */
export function normalizeQaLines(text: string): string {
  const kept: string[] = [];
  for (const raw of text.split("\n")) {
    const line = raw.trim();
    const match = /^([qa])[.:]\s*/i.exec(line);
    if (!line || !match) continue;
    kept.push(`${match[1].toUpperCase()}.  ${line.slice(match[0].length)}`);
  }
  return kept.join("\n");
}

export async function copyTextToClipboard(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    return;
  } catch {
    // the asynchronous clipboard is refused outside a secure, focused page: try the copy command
  }
  if (typeof document === "undefined" || typeof document.execCommand !== "function") {
    throw new Error("Copy is not supported in this context. Try pasting from the app instead.");
  }
  const area = document.createElement("textarea");
  area.value = text;
  area.readOnly = true;
  area.style.position = "fixed";
  area.style.left = "-9999px";
  document.body.append(area);
  area.select();
  const copied = document.execCommand("copy");
  area.remove();
  if (!copied) throw new Error("Copy failed");
}
