// "Find in transcript": a typed phrase matched against consecutive words.

export interface FindMatch {
  wordIndex: number;
  start: number;
}

function normaliseFindQuery(query: string): string {
  return query.toLowerCase().replace(/\s+/g, " ").trim();
}

/** Every word run whose words contain the query's tokens in order (substrings, lower case); runs may overlap. */
export function findMatches(words: readonly { word: string; start: number }[], query: string): FindMatch[] {
  const q = normaliseFindQuery(query);
  if (q.length < 2) return [];
  const tokens = q.split(" ");
  const lower = words.map((w) => w.word.toLowerCase());
  const out: FindMatch[] = [];
  for (let i = 0; i + tokens.length <= words.length; i += 1) {
    if (!Number.isFinite(words[i].start)) continue;
    if (tokens.every((t, k) => lower[i + k].includes(t))) out.push({ wordIndex: i, start: words[i].start });
  }
  return out;
}

/** The match index i refers to, wrapping around both ends. */
export const wrapMatchIndex = (i: number, count: number) => ((i % count) + count) % count;
