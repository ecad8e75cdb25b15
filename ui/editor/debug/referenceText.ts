// The debug section's reference comparison: where a transcript's reference text sits by
// convention, what text a reference file holds, and a line-by-line difference against the app's.

/** The source path with its extension replaced by ".debug.txt"; none without a path. */
export function conventionReferencePath(sourcePath: string | null | undefined): string | null {
  const path = sourcePath?.trim();
  if (!path) return null;
  const slash = path.lastIndexOf("/");
  const dot = path.lastIndexOf(".");
  return `${dot > slash + 1 ? path.slice(0, dot) : path}.debug.txt`;
}

/** A JSON transcript's `fullText` (else its words joined), or the raw text of any other file. */
export function referenceTextOf(raw: string): string {
  if (!raw.trim().startsWith("{")) return raw;
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    return raw;
  }
  const record = parsed as { fullText?: unknown; words?: unknown };
  if (typeof record.fullText === "string") return record.fullText;
  if (Array.isArray(record.words)) {
    return record.words
      .map((w: { word?: unknown; text?: unknown } | null) => (typeof w?.word === "string" ? w.word : typeof w?.text === "string" ? w.text : ""))
      .filter(Boolean)
      .join(" ");
  }
  return raw;
}

export interface DiffPart {
  kind: "same" | "added" | "removed";
  text: string;
}

// beyond this many line pairs the middle is shown as removed then added rather than aligned
const MAX_CELLS = 4_000_000;

/** Lines of the reference missing from the app are "removed", lines only the app has "added". */
export function lineDiff(reference: string, app: string): DiffPart[] {
  const a = reference.split("\n");
  const b = app.split("\n");
  let head = 0;
  while (head < a.length && head < b.length && a[head] === b[head]) head += 1;
  let tail = 0;
  while (tail < a.length - head && tail < b.length - head && a[a.length - 1 - tail] === b[b.length - 1 - tail]) tail += 1;
  const midA = a.slice(head, a.length - tail);
  const midB = b.slice(head, b.length - tail);
  const parts: DiffPart[] = a.slice(0, head).map((text) => ({ kind: "same", text }));
  if (midA.length * midB.length > MAX_CELLS) {
    parts.push(...midA.map((text) => ({ kind: "removed" as const, text })), ...midB.map((text) => ({ kind: "added" as const, text })));
  } else {
    // longest common subsequence table, read back from the start
    const n = midA.length;
    const m = midB.length;
    const lcs = Array.from({ length: n + 1 }, () => new Uint32Array(m + 1));
    for (let i = n - 1; i >= 0; i -= 1) for (let j = m - 1; j >= 0; j -= 1) lcs[i][j] = midA[i] === midB[j] ? lcs[i + 1][j + 1] + 1 : Math.max(lcs[i + 1][j], lcs[i][j + 1]);
    let i = 0;
    let j = 0;
    while (i < n || j < m) {
      if (i < n && j < m && midA[i] === midB[j]) {
        parts.push({ kind: "same", text: midA[i] });
        i += 1;
        j += 1;
      } else if (j < m && (i === n || lcs[i][j + 1] >= lcs[i + 1][j])) {
        parts.push({ kind: "added", text: midB[j] });
        j += 1;
      } else {
        parts.push({ kind: "removed", text: midA[i] });
        i += 1;
      }
    }
  }
  parts.push(...a.slice(a.length - tail).map((text) => ({ kind: "same" as const, text })));
  return parts;
}
