// The run's telemetry: audio length, AI cost, step timings, recipe provenance, perf spans, frame
// statistics and the raw timing stream.
import { useMemo } from "react";
import type { Transcript } from "../../client";
import { openTranscriptPerfLog } from "../../diagnostics/perfTracing";
import { assignmentSummary, buildTelemetry } from "./telemetry";
import { trmSegmentManifestFromNotes } from "./stepReaders";

export interface TelemetryPanelProps {
  transcript: Transcript | null;
  words: readonly { speaker?: string; channel?: number }[];
}

function Tile({ label, value }: { label: string; value: string | number }) {
  return (
    <div className="rounded border border-border p-2" data-telemetry-tile={label}>
      <div className="text-xs text-muted-foreground">{label}</div>
      <div className="font-semibold">{value}</div>
    </div>
  );
}

function BarRow({ label, seconds, share, failed = false, summary }: { label: string; seconds: string; share: number; failed?: boolean; summary?: string }) {
  return (
    <div className="text-xs">
      <div className="flex justify-between">
        <span>{label}</span>
        <span>{seconds}</span>
      </div>
      <div className="h-1.5 w-full rounded bg-muted">
        <div className={`h-1.5 rounded ${failed ? "bg-red-500" : "bg-sky-500"}`} style={{ width: `${Math.max(0, Math.min(1, share)) * 100}%` }} />
      </div>
      {summary && <p className="text-muted-foreground">{summary}</p>}
    </div>
  );
}

const heading = "mt-3 font-semibold";
const quiet = "text-xs text-muted-foreground";

export function TelemetryPanel({ transcript, words }: TelemetryPanelProps) {
  const t = useMemo(() => buildTelemetry(transcript, words), [transcript, words]);
  const manifest = useMemo(() => trmSegmentManifestFromNotes(transcript), [transcript]);
  const p = t.provenance;
  const showSpeakers = words.length > 0 || !!t.assignmentMetadata;
  return (
    <div className="text-sm" data-telemetry-panel>
      <div className="grid grid-cols-2 gap-2">
        <Tile label="Audio" value={t.audioTile} />
        <Tile label="AI total" value={t.aiTotalTile} />
        <Tile label="Step wall" value={t.stepWallTile} />
        <Tile label="Telemetry rows" value={t.telemetryRows} />
      </div>

      <h4 className={heading}>Perf trace</h4>
      <button
        type="button"
        className="rounded border border-border px-2 py-0.5"
        disabled={!transcript}
        onClick={() => transcript && void openTranscriptPerfLog(transcript.id)}
      >
        Open perf log
      </button>

      {showSpeakers && (
        <section data-telemetry-speakers>
          <h4 className={heading}>Speaker / channel diagnostics</h4>
          <p>
            Words: {t.speakerCount} speaker label(s), {t.channelCount} channel(s)
          </p>
          {t.channelCount >= 2 && t.speakerCount <= 1 && (
            <p className="text-amber-500">
              Channel/speaker mismatch — multiple recorder channels but one speaker label. Re-run transcription or check assignment strategy below.
            </p>
          )}
          {t.assignmentMetadata && <p className={quiet}>{assignmentSummary(t.assignmentMetadata)}</p>}
        </section>
      )}

      {p && (
        <section data-telemetry-provenance>
          <h4 className={heading}>Import / recipe run</h4>
          <p>
            Pipeline: {p.executedRecipeName} ({p.executedRecipeId}){p.customRecipe && <span className="ml-1 rounded bg-muted px-1 text-xs">custom</span>}
          </p>
          {p.requestedRecipeId && p.requestedRecipeId !== p.executedRecipeId && <p>Requested recipe id: {p.requestedRecipeId}</p>}
          {p.overrideFlags && (
            <p className={quiet}>
              overrides: TRM={String(p.overrideFlags.forceStandardForTrm)} · generic={String(p.overrideFlags.forceStandardForGenericAudio)} · multiTrm=
              {String(p.overrideFlags.multiTrmUploadOverride)}
            </p>
          )}
          {p.multiTrmOverrideReason && <p className={quiet}>{p.multiTrmOverrideReason}</p>}
          {p.executedStepIds && <p>Steps: {p.executedStepIds.join(" → ")}</p>}
          <p>
            Sources: {p.totalSourceFiles} file(s), {p.trmFileCount} .trm — {new Date(p.startedAt).toLocaleString()}
          </p>
          <ul className="pl-3">
            {p.sourceFiles.slice(0, 12).map((f, i) => (
              <li key={`${f.path}-${i}`} title={f.path}>
                {f.fileName || f.path}
              </li>
            ))}
            {p.sourceFiles.length > 12 && <li>…and {p.sourceFiles.length - 12} more</li>}
          </ul>
          {manifest.length > 0 && (
            <>
              <p className="mt-1">TRM segment manifest</p>
              <ul className="pl-3">
                {manifest.map((m, i) => (
                  <li key={`${m.path}-${i}`}>
                    {m.basename} · global {Number(m.globalStartSec).toFixed(0)}s · {Number(m.durationSec).toFixed(0)}s
                  </li>
                ))}
              </ul>
            </>
          )}
          {p.joinHint && <p className={quiet}>{p.joinHint}</p>}
        </section>
      )}

      <h4 className={heading}>Cost by stage</h4>
      {t.costByStage.length === 0 ? (
        <p className={quiet}>No usage events yet.</p>
      ) : (
        t.costByStage.map(([stage, cost]) => (
          <div key={stage} className="flex justify-between">
            <span>{stage}</span>
            <span>{cost}</span>
          </div>
        ))
      )}

      {t.stepOutcomes.length > 0 && (
        <section>
          <h4 className={heading}>Step outcomes (telemetry)</h4>
          {t.stepOutcomes.map((o, i) => (
            <p key={`${o.stepId}-${i}`} className="break-all text-xs">
              {o.stepId} · {JSON.stringify(o.metadata ?? {})}
            </p>
          ))}
        </section>
      )}

      <h4 className={heading}>Perf spans (UI / IPC / pipeline)</h4>
      {t.spans.length === 0 ? (
        <p className={quiet}>
          No <code>timing.span</code> rows yet (open editor or run a heavy step).
        </p>
      ) : (
        t.spans.map((s, i) => <BarRow key={`${s.name}-${i}`} label={s.name} seconds={s.seconds} share={s.share} />)
      )}

      {t.frames.length > 0 && (
        <section>
          <h4 className={heading}>Frame rollups (playhead / render)</h4>
          <table className="w-full text-left text-xs">
            <thead>
              <tr>
                <th>Name</th>
                <th>Frames</th>
                <th>Slow %</th>
                <th>p95 ms</th>
              </tr>
            </thead>
            <tbody>
              {t.frames.map((f, i) => (
                <tr key={`${f.name}-${i}`}>
                  <td>{f.name}</td>
                  <td>{f.frames}</td>
                  <td>{f.slowPercent}</td>
                  <td>{f.p95Ms}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </section>
      )}

      <h4 className={heading}>Recipe steps (relative time)</h4>
      {t.steps.length === 0 ? (
        <p className={quiet}>No step results.</p>
      ) : (
        t.steps.map((s, i) => <BarRow key={`${s.label}-${i}`} {...s} />)
      )}

      <h4 className={heading}>Timing stream (jobs / milestones)</h4>
      {t.timingStream.length === 0 ? (
        <p className={quiet}>
          No <code>timingEventsJson</code> rows yet.
        </p>
      ) : (
        <div className="max-h-48 overflow-auto">
          {t.timingStream.map((line, i) => (
            <p key={i} className="break-all font-mono text-xs">
              {line}
            </p>
          ))}
        </div>
      )}
    </div>
  );
}
