// The review queue: the recipe's quality findings (sanity checks, word-timing QA, forced alignment,
// speech-guided retiming, failed chunks, text-import uncertainties) as one ordered list of issues,
// the session's reviewed marks, and the word highlights derived from the queue.
import { perTranscriptKey, readStoredJson, SESSION_KEY_PREFIXES, writeStoredJson } from "../../common/storage";

type ReviewIssueSource = "sanity" | "timing" | "align" | "chunk" | "format";
type ReviewSeverity = "high" | "medium" | "low";

export interface ReviewIssue {
  id: string;
  source: ReviewIssueSource;
  severity: ReviewSeverity;
  kind: string;
  startSec: number;
  endSec: number;
  wordStartIdx?: number;
  wordEndIdx?: number;
  detail?: string;
}

export interface ReviewQueue {
  issues: ReviewIssue[];
  openCount: number;
  highCount: number;
}

type Json = Record<string, unknown>;

const SEVERITY_RANK: Record<string, number> = { high: 2, medium: 1, low: 0 };
const severityRank = (s: string) => SEVERITY_RANK[s] ?? 0;

const isObject = (v: unknown): v is Json => !!v && typeof v === "object" && !Array.isArray(v);
const num = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);
const int = (v: unknown): number | undefined => (typeof v === "number" && Number.isInteger(v) ? v : undefined);
const text = (v: unknown): string | undefined => (typeof v === "string" ? v : undefined);
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const objects = (v: unknown): Json[] => list(v).filter(isObject);

/** Step results as a list: an array, or JSON text holding one; anything else is empty. */
export function parseStepArray(raw: unknown): Json[] {
  if (Array.isArray(raw)) return raw.filter(isObject);
  if (typeof raw !== "string" || !raw.trim()) return [];
  try {
    const parsed: unknown = JSON.parse(raw);
    return Array.isArray(parsed) ? parsed.filter(isObject) : [];
  } catch {
    return [];
  }
}

function stepMetadata(steps: readonly Json[], stepId: string, pick: "first" | "last"): Json | undefined {
  const matching = steps.filter((s) => s.stepId === stepId);
  const entry = pick === "first" ? matching[0] : matching[matching.length - 1];
  return entry && isObject(entry.metadata) ? entry.metadata : undefined;
}

/** The metadata of the last step result with this id; a value that is not an object is none. */
export function lastStepMetadata(steps: readonly Json[], stepId: string): Json | undefined {
  return stepMetadata(steps, stepId, "last");
}

const severityOf = (v: unknown): ReviewSeverity => (v === "high" || v === "medium" || v === "low" ? v : "low");

/** A finding with the issue fields the steps share; `startKey`/`endKey` differ between steps. */
function findingIssue(id: string, source: ReviewIssueSource, e: Json, startKey: string, endKey: string): ReviewIssue {
  const issue: ReviewIssue = {
    id,
    source,
    severity: severityOf(e.severity),
    kind: text(e.kind) ?? "",
    startSec: num(e[startKey]) ?? 0,
    endSec: num(e[endKey]) ?? num(e[startKey]) ?? 0,
  };
  const ws = int(e.wordStartIdx);
  const we = int(e.wordEndIdx);
  if (ws !== undefined) issue.wordStartIdx = ws;
  if (we !== undefined) issue.wordEndIdx = we;
  const detail = text(e.detail);
  if (detail !== undefined) issue.detail = detail;
  return issue;
}

function uncertaintyIssues(elements: readonly Json[]): ReviewIssue[] {
  return elements.map((e, i) =>
    findingIssue(`align-unc-${i}-${text(e.kind) ?? ""}-${int(e.wordStartIdx) ?? "x"}`, "align", e, "startSec", "endSec"),
  );
}

function failedChunkIssues(chunkProgressRaw: unknown): ReviewIssue[] {
  return parseStepArray(chunkProgressRaw)
    .filter((c) => typeof c.status === "string" && c.status.toUpperCase() === "FAILED")
    .map((c) => {
      const start = num(c.startSec) ?? 0;
      const end = num(c.endSec) ?? start;
      const chunkIndex = num(c.chunkIndex) ?? 0;
      return {
        id: `chunk-${chunkIndex}-${start}`,
        source: "chunk",
        severity: "high",
        kind: "chunk_transcription_failed",
        startSec: start,
        endSec: Math.max(end, start),
        detail: text(c.error) || `Chunk ${chunkIndex + 1} failed during transcription`,
      };
    });
}

/** The opening words court formatting found before a wide gap: kept, and put before the reviewer. */
function openingFragmentIssue(courtFormatting: unknown): ReviewIssue[] {
  const fragment = isObject(courtFormatting) && isObject(courtFormatting.leadingFragmentReview) ? courtFormatting.leadingFragmentReview : undefined;
  const count = int(fragment?.wordCount);
  if (!fragment || count === undefined || count < 1) return [];
  const start = num(fragment.startSec) ?? 0;
  return [
    {
      id: `format-opening-${start}`,
      source: "format",
      severity: "medium",
      kind: "opening_fragment",
      startSec: start,
      endSec: Math.max(num(fragment.endSec) ?? start, start),
      detail: `${count === 1 ? "1 word" : `${count} words`} before the first long pause ${count === 1 ? "was" : "were"} kept; check that they belong to the hearing`,
    },
  ];
}

/** The open issues of the step results, chunk progress and text-import uncertainties, most severe and earliest first. */
export function buildReviewIssues(
  stepResultsRaw: unknown,
  chunkProgressRaw?: unknown,
  textImportUncertainties: readonly unknown[] = [],
  reviewedIds: ReadonlySet<string> = new Set(),
): ReviewQueue {
  const steps = parseStepArray(stepResultsRaw);
  const sanity = lastStepMetadata(steps, "transcript-sanity-check");
  const timing = lastStepMetadata(steps, "word-timing-qa");
  const forced = lastStepMetadata(steps, "forced-word-alignment");
  const retime = lastStepMetadata(steps, "speech-guided-retime");
  const spans = objects(timing?.timingQaSpans);

  const all: ReviewIssue[] = [];
  objects(sanity?.sanityCheckIssues).forEach((e, i) =>
    all.push(findingIssue(`sanity-${i}-${text(e.kind) ?? ""}-${e.wordStartIdx}`, "sanity", e, "start", "end")),
  );
  objects(timing?.timingQaIssues).forEach((e, i) =>
    all.push(findingIssue(`timing-${i}-${text(e.kind) ?? ""}-${e.wordStartIdx}`, "timing", e, "start", "end")),
  );
  spans.forEach((s, i) => {
    const kinds = list(s.kinds).filter((k): k is string => typeof k === "string");
    all.push({
      id: `timing-span-${i}-${s.startIdx}-${s.endIdx}`,
      source: "timing",
      severity: severityOf(s.maxSeverity),
      kind: kinds.length ? kinds.join(", ") : "timing_span",
      startSec: num(s.startSec) ?? 0,
      endSec: num(s.endSec) ?? num(s.startSec) ?? 0,
      ...(int(s.startIdx) !== undefined ? { wordStartIdx: int(s.startIdx) } : {}),
      ...(int(s.endIdx) !== undefined ? { wordEndIdx: int(s.endIdx) } : {}),
    });
  });
  list(forced?.forcedAlignSpanResults).forEach((e, i) => {
    if (!isObject(e) || e.success !== false) return;
    const span = spans[i] as Json | undefined;
    const start = int(e.startIdx) ?? int(span?.startIdx) ?? 0;
    const end = int(e.endIdx) ?? int(span?.endIdx) ?? start;
    const spanStart = num(span?.startSec);
    all.push({
      id: `align-${i}-${start}-${end}`,
      source: "align",
      severity: "medium",
      kind: "align_failed",
      startSec: spanStart ?? 0,
      endSec: num(span?.endSec) ?? spanStart ?? 0,
      wordStartIdx: start,
      wordEndIdx: end,
      detail: text(e.reason) || "Forced alignment did not fix this span",
    });
  });
  all.push(...openingFragmentIssue(lastStepMetadata(steps, "court-formatting")?.courtFormatting));
  all.push(...failedChunkIssues(chunkProgressRaw));
  const retimeUncertainties = retime?.alignmentUncertainties ?? retime?.speechGuidedRetimeUncertainties;
  all.push(...uncertaintyIssues(objects(retimeUncertainties)));
  all.push(...uncertaintyIssues(textImportUncertainties.filter(isObject)));

  // a repeated id (a span listed twice, an import uncertainty mirroring a retime one) stands once
  const seen = new Set<string>();
  const open = all.filter((issue) => {
    if (seen.has(issue.id) || reviewedIds.has(issue.id)) return false;
    seen.add(issue.id);
    return true;
  });
  // Array.prototype.sort is stable: equal severity and time keep the order above
  open.sort((a, b) => severityRank(b.severity) - severityRank(a.severity) || a.startSec - b.startSec);
  return { issues: open, openCount: open.length, highCount: open.filter((i) => i.severity === "high").length };
}

/** The share of confirmed words in whole percent; 0 without words. */
export function listenedPercent(words: readonly { confirmed?: boolean }[]): number {
  if (words.length === 0) return 0;
  return Math.round((words.filter((w) => w.confirmed === true).length / words.length) * 100);
}

const reviewedKey = (transcriptId: string) => perTranscriptKey(SESSION_KEY_PREFIXES.reviewIssueReviewed, transcriptId);

export function readReviewedIssueIds(transcriptId: string | null | undefined): Set<string> {
  if (!transcriptId) return new Set();
  const stored = readStoredJson<unknown[]>("session", reviewedKey(transcriptId), [], Array.isArray);
  return new Set(stored.filter((id): id is string => typeof id === "string"));
}

export function saveReviewedIssueIds(transcriptId: string, ids: ReadonlySet<string>): void {
  writeStoredJson("session", reviewedKey(transcriptId), [...ids]);
}

/**
 * The indices of a stored word range that lie in a list of `wordCount` words. Step results arrive
 * in imported packages: a range can be reversed, negative or far beyond the words.
 */
function wordRange(from: number | undefined, to: number | undefined, wordCount: number): number[] {
  if (from === undefined || to === undefined) return [];
  const out: number[] = [];
  for (let i = Math.max(0, from), last = Math.min(to, wordCount - 1); i <= last; i += 1) out.push(i);
  return out;
}

const coveredIndices = (issue: ReviewIssue, wordCount: number) => wordRange(issue.wordStartIdx, issue.wordEndIdx, wordCount);

const highIssues = (issues: readonly ReviewIssue[]) => issues.filter((i) => i.severity === "high");

export function highSeverityWordIndices(issues: readonly ReviewIssue[], wordCount: number): Set<number> {
  return new Set(highIssues(issues).flatMap((issue) => coveredIndices(issue, wordCount)));
}

function issueSummary(issue: ReviewIssue): string {
  const detail = issue.detail?.trim();
  return detail ? `${issue.kind}: ${detail}` : issue.kind.replace(/_/g, " ");
}

/** Word index → the texts of the high-severity issues covering it, joined by " · ". */
export function highSeveritySummariesByWordIndex(issues: readonly ReviewIssue[], wordCount: number): Map<number, string> {
  const texts = new Map<number, string[]>();
  for (const issue of highIssues(issues)) {
    const summary = issueSummary(issue);
    for (const index of coveredIndices(issue, wordCount)) {
      const at = texts.get(index) ?? [];
      if (!at.includes(summary)) at.push(summary);
      texts.set(index, at);
    }
  }
  return new Map([...texts].map(([index, parts]) => [index, parts.join(" · ")]));
}

interface TimingQaIssue {
  kind?: string;
  severity?: string;
  start?: number;
  end?: number;
  wordStartIdx?: number;
  wordEndIdx?: number;
  detail?: string;
}

export interface WordTimingQaSummary {
  issuesByWordIndex: Map<number, TimingQaIssue[]>;
  spans: Json[];
  score?: number;
  unfixedSpanCount: number;
}

/** The word timing card's view of the QA: the first "word-timing-qa" and "forced-word-alignment" entries. */
export function wordTimingQaSummary(stepResultsRaw: unknown, wordCount: number): WordTimingQaSummary {
  const steps = parseStepArray(stepResultsRaw);
  const timing = stepMetadata(steps, "word-timing-qa", "first");
  const forced = stepMetadata(steps, "forced-word-alignment", "first");
  const issuesByWordIndex = new Map<number, TimingQaIssue[]>();
  for (const issue of objects(timing?.timingQaIssues) as TimingQaIssue[]) {
    for (const i of wordRange(int(issue.wordStartIdx), int(issue.wordEndIdx), wordCount)) issuesByWordIndex.set(i, [...(issuesByWordIndex.get(i) ?? []), issue]);
  }
  const summary: WordTimingQaSummary = {
    issuesByWordIndex,
    spans: objects(timing?.timingQaSpans),
    unfixedSpanCount: list(forced?.forcedAlignSpanResults).filter((e) => isObject(e) && e.success === false).length,
  };
  const score = num(timing?.timingQaScore);
  if (score !== undefined) summary.score = score;
  return summary;
}
