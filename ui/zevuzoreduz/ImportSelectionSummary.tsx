import { australianClock, baseName, summarizeTrmSequence, type TrmSequenceAnalysis } from "./trmSequence";

export interface ImportSelectionSummaryProps {
  audioCount: number;
  hasTrm: boolean;
  loading: boolean;
  analysis: TrmSequenceAnalysis | null;
  policyTip: string | null;
}

/** What importing the chosen recordings will do: split one TRM, join several files. */
export function ImportSelectionSummary({ audioCount, hasTrm, loading, analysis, policyTip }: ImportSelectionSummaryProps) {
  if (hasTrm && audioCount === 1) {
    return (
      <p className="text-sm text-muted-foreground" data-import-summary="single-trm">
        TRM 4-channel file detected. Will split channels, transcribe combined mix, then enable per-channel control and recheck.
      </p>
    );
  }
  if (audioCount < 2) return null;
  if (!hasTrm) {
    return (
      <p className="text-sm text-muted-foreground" data-import-summary="join">
        Joining {audioCount} audio files into one transcript.
      </p>
    );
  }
  const summary = analysis ? summarizeTrmSequence(analysis) : "";
  const notices = [
    ...(analysis?.gaps ?? []).map(
      (g) => `Possible gap: after ${g.afterBasename}, likely missing ~${g.missingMinutes} min around ${australianClock(g.expectedStart)}`,
    ),
    ...(analysis?.warnings ?? []),
    ...(policyTip ? [policyTip] : []),
  ];
  return (
    <section className="rounded-md border border-border p-3 text-sm" data-import-summary="trm-sequence">
      <header className="flex items-center gap-2 font-semibold">
        TRM sequence
        {loading && (
          <span className="inline-flex items-center gap-1 text-xs font-normal text-muted-foreground">
            <span className="h-3 w-3 animate-spin rounded-full border-2 border-current border-t-transparent" aria-hidden="true" />
            Analysing…
          </span>
        )}
      </header>
      <p className="mt-1">{summary || `Joining ${audioCount} TRM files into one transcript.`}</p>
      {analysis?.inferredStepMinutes !== undefined && (
        <p className="text-muted-foreground">Typical segment step: ~{analysis.inferredStepMinutes} min (from filenames)</p>
      )}
      {analysis && (
        <ol className="mt-2 space-y-0.5">
          {analysis.orderedPaths.map((p, i) => (
            <li key={p}>
              <span className="mr-2 font-mono text-muted-foreground">{String(i + 1).padStart(2, "0")}</span>
              {baseName(p)}
            </li>
          ))}
        </ol>
      )}
      {notices.length > 0 && (
        <div className="mt-2 rounded-md border border-amber-700 bg-amber-950/50 px-2 py-1 text-amber-200">
          {notices.map((n) => (
            <p key={n}>{n}</p>
          ))}
        </div>
      )}
    </section>
  );
}
