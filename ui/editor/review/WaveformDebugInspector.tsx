// The "waveform" debug section: the latest composite waveform snapshot of the waveform bar, with a
// full-window inspector (overview, channel table, raw JSON).
import { useEscapeKey } from "../../common/useEscapeKey";
import { useEffect, useState } from "react";
import { channelTableCells, levelDataLine, type WaveformSnapshot } from "./waveformInspector";

const TABS = ["Overview", "Channels", "Raw JSON"] as const;
type Tab = (typeof TABS)[number];

const COLUMNS = ["Ch", "Label", "peakSource", "vol", "fetch", "bins", "dur (s)", "mean env", "file"];

function Overview({ snapshot }: { snapshot: WaveformSnapshot }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 2000);
    return () => clearTimeout(timer);
  }, [copied]);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(JSON.stringify(snapshot, null, 2));
      setCopied(true);
    } catch {
      // a refused clipboard leaves the button as it was
    }
  };
  return (
    <div className="space-y-3 text-sm">
      <div className="rounded border border-border p-3">
        <h3 className="font-semibold">What you are inspecting</h3>
        <ul className="list-disc space-y-1 pl-5">
          <li>
            Each overlay layer carries the raw <code>min</code>/<code>max</code> bins plus the mixer <code>volume</code> used to scale its height in{" "}
            <code>CompositeChannelWaveform</code>. Autoscale runs on the raw peaks and reserves headroom, so a unity-gain channel draws at about half
            amplitude and a fader toward 2× grows it into the remaining space.
          </li>
          <li>
            <code>peakSource</code> "precomputed_db" comes from the transcript's <code>channelPeaksJson</code>; "client_fetch" means the peaks were
            decoded here because stored bins are missing for that path.
          </li>
          <li>
            The mixer's per-channel bars use the same peak objects; the RMS hints come from <code>channel_volume_data</code>.
          </li>
        </ul>
      </div>
      {snapshot.notes.length > 0 && (
        <div className="rounded border border-amber-500 p-3" data-inspector-hints>
          <h3 className="font-semibold">Hints</h3>
          <ul className="list-disc pl-5">
            {snapshot.notes.map((n) => (
              <li key={n}>{n}</li>
            ))}
          </ul>
        </div>
      )}
      <button type="button" className="rounded border border-border px-2 py-1" onClick={() => void copy()}>
        {copied ? "Copied" : "Copy full JSON"}
      </button>
      <p>
        Overlay layers: {snapshot.compositeOverlayLayerCount ?? "—"} · mix bins: {snapshot.mixPeaks?.bins ?? "—"}
      </p>
    </div>
  );
}

function Channels({ snapshot }: { snapshot: WaveformSnapshot }) {
  const levels = levelDataLine(snapshot.channelVolumeRms);
  return (
    <div className="overflow-x-auto text-sm">
      <table className="w-full text-left" data-inspector-channels>
        <thead>
          <tr>
            {COLUMNS.map((c) => (
              <th key={c} className="px-2 py-1">
                {c}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {snapshot.channels.map((c) => {
            const cells = channelTableCells(c);
            return (
              <tr key={c.listPosition} className="border-t border-border">
                <td className="px-2 py-1">{cells.ch}</td>
                <td className="px-2 py-1">{cells.label}</td>
                <td className="px-2 py-1">{cells.peakSource}</td>
                <td className="px-2 py-1">{cells.vol}</td>
                <td className="px-2 py-1" title={c.peakFetch?.error}>
                  {cells.fetch}
                </td>
                <td className="px-2 py-1">{cells.bins}</td>
                <td className="px-2 py-1">{cells.dur}</td>
                <td className="px-2 py-1">{cells.meanEnv}</td>
                <td className="px-2 py-1" title={c.path} data-inspector-file>
                  {cells.file}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      {levels && <p className="mt-2">{levels}</p>}
    </div>
  );
}

function InspectorModal({ snapshot, tab, onTab, onClose }: { snapshot: WaveformSnapshot; tab: Tab; onTab: (t: Tab) => void; onClose: () => void }) {
  useEffect(() => {
    const previous = document.body.style.overflow;
    document.body.style.overflow = "hidden";
    return () => {
      document.body.style.overflow = previous;
    };
  }, []);
  useEscapeKey(onClose);
  return (
    <div className="fixed inset-0 z-[60] flex items-center justify-center" role="dialog" aria-modal="true" aria-labelledby="waveform-inspector-title" data-waveform-inspector-modal>
      <button type="button" className="absolute inset-0 bg-black/70" aria-label="Close inspector" onClick={onClose} />
      <div className="relative flex h-[90vh] w-[min(1200px,95vw)] flex-col rounded-lg border border-border bg-card p-4 text-card-foreground">
        <header className="mb-2 flex items-start">
          <div className="grow">
            <h2 id="waveform-inspector-title" className="text-lg font-semibold">
              Peaks & composite waveform
            </h2>
            <p className="text-xs text-muted-foreground">
              {snapshot.transcriptId} · {snapshot.filename} · Esc to close
            </p>
          </div>
          <button type="button" className="rounded border border-border px-2" onClick={onClose}>
            Close
          </button>
        </header>
        <div className="mb-2 flex gap-1" role="tablist">
          {TABS.map((t) => (
            <button key={t} type="button" role="tab" aria-selected={tab === t} className={`rounded px-2 py-1 ${tab === t ? "bg-muted font-semibold" : ""}`} onClick={() => onTab(t)}>
              {t}
            </button>
          ))}
        </div>
        <div className="min-h-0 grow overflow-auto">
          {tab === "Overview" && <Overview snapshot={snapshot} />}
          {tab === "Channels" && <Channels snapshot={snapshot} />}
          {tab === "Raw JSON" && <pre className="whitespace-pre-wrap break-all text-xs">{JSON.stringify(snapshot, null, 2)}</pre>}
        </div>
      </div>
    </div>
  );
}

export function WaveformDebugInspector({ snapshot }: { snapshot: WaveformSnapshot | null | undefined }) {
  const [open, setOpen] = useState(false);
  const [tab, setTab] = useState<Tab>("Overview");
  // the modal shows one snapshot: losing it closes the modal
  useEffect(() => {
    if (!snapshot) setOpen(false);
  }, [snapshot]);
  return (
    <div className="space-y-2 text-sm" data-waveform-inspector>
      <p className="text-muted-foreground">
        Inspect composite waveform inputs (<code>channelPeakLayers</code>, peak sources, mixer gain). Opens a large window so JSON and tables are easy to
        read.
      </p>
      <button
        type="button"
        className="w-full rounded border border-border px-2 py-1 text-left disabled:opacity-50"
        disabled={!snapshot}
        onClick={() => {
          setTab("Overview");
          setOpen(true);
        }}
      >
        <span className="block">Open full-screen inspector</span>
        <span className="block text-xs text-muted-foreground">
          {snapshot ? `Transcript ${snapshot.transcriptId} · ${snapshot.filename} · ${snapshot.capturedAtIso}` : "Waiting for snapshot from the header bar…"}
        </span>
      </button>
      {open && snapshot && <InspectorModal snapshot={snapshot} tab={tab} onTab={setTab} onClose={() => setOpen(false)} />}
    </div>
  );
}
