// The side panel's "Matter" section: the matter heading, the analysis with its summary, the five
// fields with their suggestions, the extracted entities, suggested channel labels and cloud sync.
import { type ReactNode, useState } from "react";
import { MatterFieldEditor } from "./MatterFieldEditor";
import { useMatterIntel } from "./MatterIntelProvider";
import type { MatterFieldKey } from "./matterMetadata";
import {
  cloudSyncDetail,
  cloudSyncHeadline,
  knownSpeakersLine,
  matterHeading,
  matterSourceLabel,
  researchUrl,
  summaryNeedsClamp,
} from "./matterPanelModel";

const FIELD_EDITORS: { key: MatterFieldKey; label: string; placeholder: string }[] = [
  { key: "court", label: "Court", placeholder: "e.g. District Court of Queensland" },
  { key: "judge", label: "Judge", placeholder: "e.g. Smith J" },
  { key: "matter", label: "Matter / listing", placeholder: "Matter title or defendant" },
  { key: "prosecutor", label: "Prosecutor / Crown", placeholder: "e.g. Ms Lee" },
  { key: "defence", label: "Defence", placeholder: "e.g. Mr Patel" },
];

const capitalised = (key: MatterFieldKey) => `${key[0].toUpperCase()}${key.slice(1)}` as Capitalize<MatterFieldKey>;

function Collapsible({ title, children, defaultOpen = false }: { title: string; children: ReactNode; defaultOpen?: boolean }) {
  return (
    <details className="rounded border border-slate-800 px-2 py-1" open={defaultOpen}>
      <summary className="cursor-pointer text-xs font-medium text-slate-300">{title}</summary>
      <div className="mt-2 flex flex-col gap-2">{children}</div>
    </details>
  );
}

const Chips = ({ items }: { items: readonly string[] }) => (
  <div className="flex flex-wrap gap-1">
    {items.map((item) => (
      <span key={item} className="rounded-full bg-slate-800 px-2 py-0.5 text-[11px] text-slate-200">
        {item}
      </span>
    ))}
  </div>
);

export function MatterIntelPanel() {
  const matter = useMatterIntel();
  const [expanded, setExpanded] = useState(false);
  const { fields, transcript, analysisPhase, analysisError, syncState } = matter;
  if (!transcript) return null;
  const ai = fields.ai;
  const busy = analysisPhase === "summary" || analysisPhase === "saving";
  const search = researchUrl(fields);
  const summary = typeof ai?.summary === "string" ? ai.summary.trim() : "";
  const requestErrors = [ai?.summaryError && `Summary: ${ai.summaryError}`, ai?.entitiesError && `Entities: ${ai.entitiesError}`].filter(Boolean);
  const names = ai?.names ?? [];
  const locations = ai?.locations ?? [];
  const labels = ai?.channelLabelsSuggested ?? [];
  const detail = cloudSyncDetail(syncState);
  const speakers = knownSpeakersLine(fields.knownSpeakers);
  return (
    <div className="flex flex-col gap-2 text-xs text-slate-200" data-matter-intel-panel>
      <div className="flex items-start justify-between gap-2">
        <div className="min-w-0">
          <div className="text-[10px] uppercase tracking-wide text-slate-500">Matter</div>
          <div className="truncate font-semibold">{matterHeading(fields, transcript)}</div>
        </div>
        <div className="flex shrink-0 gap-1">
          <button
            type="button"
            className="flex items-center gap-1 rounded border border-slate-700 px-2 py-0.5 hover:bg-slate-800 disabled:opacity-50"
            disabled={busy}
            onClick={() => void matter.runAnalysis(true)}
          >
            {busy && <span aria-hidden="true" className="inline-block h-3 w-3 animate-spin rounded-full border-2 border-sky-400 border-t-transparent" />}
            {busy ? "…" : "Re-analyse"}
          </button>
          <button
            type="button"
            className="rounded border border-slate-700 px-2 py-0.5 hover:bg-slate-800 disabled:opacity-50"
            disabled={!search}
            onClick={() => search && window.open(search, "_blank", "noopener,noreferrer")}
          >
            Research
          </button>
        </div>
      </div>
      {analysisError && <div className="rounded border border-amber-700 bg-amber-950/40 px-2 py-1 text-amber-300">{analysisError}</div>}
      {requestErrors.length > 0 && <div className="text-amber-300">{requestErrors.join(" · ")}</div>}
      <div>
        <div className="mb-1 font-medium text-slate-300">AI summary</div>
        {summary ? (
          <>
            <p className={`whitespace-pre-wrap ${summaryNeedsClamp(summary) && !expanded ? "line-clamp-4" : ""}`} data-matter-summary>
              {summary}
            </p>
            {summaryNeedsClamp(summary) && (
              <button type="button" className="text-sky-400 hover:underline" onClick={() => setExpanded(!expanded)}>
                {expanded ? "Show less" : "Show more"}
              </button>
            )}
          </>
        ) : (
          <p className="text-slate-500">{busy ? "Generating summary…" : "Summary appears once transcript text is loaded."}</p>
        )}
      </div>
      <Collapsible title="Court, parties & fields" defaultOpen>
        {FIELD_EDITORS.map(({ key, label, placeholder }) => (
          <MatterFieldEditor
            key={key}
            label={label}
            placeholder={placeholder}
            value={fields[key]}
            suggestion={ai?.[`${key}Suggested`]}
            onSave={(value) => void matter[`set${capitalised(key)}`](value)}
            onApplySuggestion={() => void matter[`applySuggested${capitalised(key)}`]()}
          />
        ))}
      </Collapsible>
      {(names.length > 0 || locations.length > 0) && (
        <Collapsible title="Extracted entities">
          {names.length > 0 && <Chips items={names} />}
          {locations.length > 0 && <Chips items={locations} />}
        </Collapsible>
      )}
      {labels.some((l) => typeof l === "string" && l.trim()) && (
        <Collapsible title="Suggested channel labels">
          {labels.map((label, i) => (
            <div key={i} className="flex gap-2">
              <span className="text-slate-500">Ch {i + 1}</span>
              <span>{label || "—"}</span>
            </div>
          ))}
        </Collapsible>
      )}
      <Collapsible title={`Cloud sync · ${cloudSyncHeadline(syncState)}`}>
        <div className={detail.warning ? "text-amber-300" : "text-slate-400"}>{detail.text}</div>
        <div title={speakers.title}>{speakers.text}</div>
        <div className="truncate text-slate-500">{matterSourceLabel(transcript)}</div>
      </Collapsible>
    </div>
  );
}
