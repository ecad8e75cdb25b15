// The debug section's comparison of a reference transcript with the app's text: the reference
// found by convention next to the source (loaded on opening) or picked by hand, and a line diff.
import { useEffect, useMemo, useRef, useState } from "react";
import { readTextFile, selectFiles } from "../../client";
import type { SpeakerParagraph } from "../document/paragraphs";
import type { EditorWord } from "../document/words";
import { formatExportText } from "../header/exportFiles";
import { useExportFormat } from "../header/useExportFormat";
import { lineDiff, referenceTextOf } from "./referenceText";

const DIFF_CLASS = { same: "text-muted-foreground", added: "text-green-600", removed: "text-red-600" } as const;

export interface ReferenceTextCompareProps {
  words: readonly EditorWord[];
  paragraphs: readonly SpeakerParagraph[];
  conventionPath: string | null;
}

type Variant = "fullText" | "exportFormatted";

export function ReferenceTextCompare({ words, paragraphs, conventionPath }: ReferenceTextCompareProps) {
  const [path, setPath] = useState<string | null>(null);
  const [content, setContent] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [variant, setVariant] = useState<Variant>("fullText");
  const format = useExportFormat();

  const load = async (target: string, quiet = false) => {
    setError(null);
    setPath(target);
    try {
      setContent(referenceTextOf(await readTextFile(target)));
    } catch (e) {
      setContent(null);
      if (!quiet) setError(e instanceof Error ? e.message : String(e));
    }
  };
  // opening the section loads the convention reference once; a missing file is no error here
  const autoLoaded = useRef(false);
  useEffect(() => {
    if (autoLoaded.current || !conventionPath) return;
    autoLoaded.current = true;
    void load(conventionPath, true);
  }, [conventionPath]);

  const appText = useMemo(
    () =>
      variant === "fullText"
        ? words.map((w) => w.word).join(" ")
        : formatExportText(paragraphs, format),
    [variant, words, paragraphs, format],
  );
  const diff = useMemo(() => (content === null ? [] : lineDiff(content, appText)), [content, appText]);
  const loadConvention = () => (conventionPath ? void load(conventionPath) : setError("No transcript file path available for convention-based load."));
  const pick = async () => {
    const chosen = await selectFiles();
    if (chosen?.[0]) await load(chosen[0]);
  };

  return (
    <div className="space-y-2 text-xs" data-reference-compare>
      <p>
        Reference: <span data-reference-path>{path ?? conventionPath ?? "—"}</span>
      </p>
      <div className="flex gap-2">
        <button type="button" onClick={loadConvention}>
          Load .debug.txt
        </button>
        <button type="button" onClick={() => void pick()}>
          Pick file…
        </button>
      </div>
      {error && <p className="rounded border border-amber-500 px-2 py-1 text-amber-700">{error}</p>}
      <label className="flex items-center gap-1">
        App output:
        <select value={variant} onChange={(e) => setVariant(e.target.value as Variant)}>
          <option value="fullText">Current fullText (saved)</option>
          <option value="exportFormatted">Export-formatted (speaker: text)</option>
        </select>
      </label>
      <button type="button" onClick={() => void navigator.clipboard?.writeText(appText)}>
        Copy app text
      </button>
      <div className="grid grid-cols-2 gap-2">
        <div>
          <h5 className="font-semibold">Reference</h5>
          <pre className="max-h-48 overflow-auto whitespace-pre-wrap" data-reference-content>
            {content || "—"}
          </pre>
        </div>
        <div>
          <h5 className="font-semibold">App ({variant === "fullText" ? "fullText" : "export"})</h5>
          <pre className="max-h-48 overflow-auto whitespace-pre-wrap">{appText || "—"}</pre>
        </div>
      </div>
      <h5 className="font-semibold">Diff (reference vs app)</h5>
      <pre className="max-h-48 overflow-auto whitespace-pre-wrap" data-reference-diff>
        {diff.map((part, i) => (
          <div key={i} className={DIFF_CLASS[part.kind]} data-diff-kind={part.kind}>
            {part.text}
          </div>
        ))}
      </pre>
    </div>
  );
}
