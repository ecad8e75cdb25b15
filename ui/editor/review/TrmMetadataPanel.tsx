// "TRM File Metadata": what the probe reports about a TRM source file.
import { useEffect, useState } from "react";
import { ffprobeAudio } from "../../client";
import { bitRateText, fileSizeText, probeDurationText, sampleRateText, tagKeyText, type ProbeReply } from "./trmFacts";

type Probe = { state: "loading" } | { state: "failed" } | { state: "ready"; reply: ProbeReply };

function Fact({ label, value }: { label: string; value: string }) {
  return (
    <div className="flex justify-between gap-2">
      <span className="text-muted-foreground">{label}</span>
      <span>{value}</span>
    </div>
  );
}

function ProbeFacts({ reply }: { reply: ProbeReply }) {
  const format = reply.format ?? {};
  const streams = Array.isArray(reply.streams) ? reply.streams : [];
  const tags = format.tags && typeof format.tags === "object" ? Object.entries(format.tags) : [];
  return (
    <div className="space-y-3">
      <section>
        <h4 className="font-semibold">Format Information</h4>
        <Fact label="Format" value={format.format_name || "--"} />
        <Fact label="Duration" value={probeDurationText(format.duration)} />
        <Fact label="File Size" value={fileSizeText(format.size)} />
        <Fact label="Bitrate" value={bitRateText(format.bit_rate)} />
      </section>
      {streams.length > 0 && (
        <section>
          <h4 className="font-semibold">Audio Streams ({streams.length})</h4>
          {streams.map((s, position) => (
            <div key={position} className="mt-1 rounded border border-border p-1" data-trm-stream={s.index ?? position}>
              <div className="flex justify-between">
                <span>Stream {s.index ?? position}</span>
                <span>{s.codec_name ? s.codec_name.toUpperCase() : "Unknown"}</span>
              </div>
              <Fact label="Sample Rate:" value={sampleRateText(s.sample_rate)} />
              <Fact label="Channels:" value={typeof s.channels === "number" ? String(s.channels) : "--"} />
              {s.channel_layout && <Fact label="Layout:" value={s.channel_layout} />}
            </div>
          ))}
        </section>
      )}
      {tags.length > 0 && (
        <section>
          <h4 className="font-semibold">Metadata Tags</h4>
          {tags.map(([key, value]) => (
            <div key={key}>
              {tagKeyText(key)}: {String(value)}
            </div>
          ))}
        </section>
      )}
    </div>
  );
}

export function TrmMetadataPanel({ trmFilePath }: { trmFilePath?: string | null }) {
  const [probe, setProbe] = useState<Probe>({ state: "loading" });
  const [open, setOpen] = useState(false);
  useEffect(() => {
    if (!trmFilePath) return;
    let live = true;
    setProbe({ state: "loading" });
    ffprobeAudio(trmFilePath).then(
      (reply) => live && setProbe({ state: "ready", reply: (reply ?? {}) as ProbeReply }),
      (error: unknown) => {
        console.error("[tavik:fe] Failed to load TRM metadata:", error);
        if (live) setProbe({ state: "failed" });
      },
    );
    return () => {
      live = false;
    };
  }, [trmFilePath]);
  if (!trmFilePath) return null;
  return (
    <div className="text-sm" data-trm-metadata>
      <button type="button" className="flex w-full items-center justify-between font-semibold" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        <span>
          TRM File Metadata{probe.state === "loading" && <span className="ml-1 font-normal text-muted-foreground">(loading...)</span>}
        </span>
        <span className="text-xs font-normal">{open ? "Hide" : "Show"}</span>
      </button>
      {open && (
        <div className="mt-2">
          {probe.state === "failed" && <p className="text-red-500">Failed to load audio metadata</p>}
          {probe.state === "ready" && <ProbeFacts reply={probe.reply} />}
        </div>
      )}
    </div>
  );
}
