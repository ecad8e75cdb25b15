// Fuzzy matching of typed tokens against recognised words: the anchor search walks the text in
// order (a typed word is never skipped), the phrase search walks the heard words (typed ones may be).
import { isSpeakerLabelToken } from "./textParse";
import { type AnchorMatch, DEFAULT_TEXT_ALIGNMENT_CONFIG, type IndexedToken, type PhraseLocation, type RecognisedWord, type TextAlignmentConfig } from "./types";

export function normalizeMatchToken(token: string): string {
  return token.toLowerCase().replace(/[^\p{L}\p{N}']/gu, "").trim();
}

/** Edit distance with unit costs, one row of memory. */
function levenshtein(a: string, b: string): number {
  const row = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i += 1) {
    let diagonal = row[0];
    row[0] = i;
    for (let j = 1; j <= b.length; j += 1) {
      const above = row[j];
      row[j] = Math.min(row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] === b[j - 1] ? 0 : 1));
      diagonal = above;
    }
  }
  return row[b.length];
}

export function tokensMatchFuzzy(a: string, b: string, config: TextAlignmentConfig = DEFAULT_TEXT_ALIGNMENT_CONFIG): boolean {
  const x = normalizeMatchToken(a);
  const y = normalizeMatchToken(b);
  if (!x || !y) return false;
  if (x === y) return true;
  const longer = Math.max(x.length, y.length);
  const similarity = 1 - levenshtein(x, y) / longer;
  if (similarity >= config.fuzzyRatioDefault) return true;
  if (longer >= 6 && similarity >= config.fuzzyRatioLong) return true;
  if (longer >= 4 && similarity >= config.fuzzyRatioMedium) return true;
  return x.length >= 3 && y.length >= 3 && x[0] === y[0] && similarity >= config.fuzzyRatioSameInitial;
}

export function findAnchorMatch(
  tokens: readonly IndexedToken[],
  words: readonly RecognisedWord[],
  config: TextAlignmentConfig = DEFAULT_TEXT_ALIGNMENT_CONFIG,
): AnchorMatch | null {
  if (tokens.length === 0) return null;
  let best: AnchorMatch | null = null;
  for (let r = 0; r < words.length; r += 1) {
    const pairs: AnchorMatch["pairs"] = [];
    let t = 0;
    let misses = 0;
    for (let w = r; t < tokens.length && w < words.length; w += 1) {
      if (tokensMatchFuzzy(tokens[t].token, words[w].word, config)) {
        pairs.push({ importIndex: tokens[t].importIndex, asrIndex: w });
        t += 1;
        misses = 0;
      } else if (++misses > config.maxAsrSkips) break;
    }
    if (pairs.length === 0) continue;
    const confidence = pairs.length / tokens.length;
    // strictly better only: among equal candidates the earlier start stays
    if (best && confidence <= best.confidence) continue;
    const first = words[pairs[0].asrIndex];
    const last = words[pairs[pairs.length - 1].asrIndex];
    best = {
      anchorStartSec: first.start ?? 0,
      anchorEndSec: last.end ?? first.start ?? 0,
      matchedTokenCount: pairs.length,
      confidence,
      asrWordStartIndex: pairs[0].asrIndex,
      firstImportIndex: pairs[0].importIndex,
      lastImportIndex: pairs[pairs.length - 1].importIndex,
      pairs,
    };
  }
  if (!best || best.matchedTokenCount < config.minMatchedTokens || best.confidence < config.minConfidence) return null;
  return best;
}

const spokenIndexed = (tokens: readonly string[]): IndexedToken[] =>
  tokens.flatMap((token, importIndex) => (isSpeakerLabelToken(token) ? [] : [{ token, importIndex }]));

export function locatePhraseInTokens(
  textTokens: readonly string[],
  heardTokens: readonly string[],
  config: TextAlignmentConfig = DEFAULT_TEXT_ALIGNMENT_CONFIG,
): PhraseLocation | null {
  const space = spokenIndexed(textTokens);
  if (heardTokens.length === 0 || space.length === 0) return null;
  let best: PhraseLocation | null = null;
  for (let s = 0; s < space.length; s += 1) {
    const candidates: IndexedToken[] = [];
    let h = 0;
    let misses = 0;
    for (let t = s; h < heardTokens.length && t < space.length; t += 1) {
      if (tokensMatchFuzzy(heardTokens[h], space[t].token, config)) {
        candidates.push({ token: heardTokens[h], importIndex: space[t].importIndex });
        h += 1;
        misses = 0;
      } else if (++misses > config.maxAsrSkips) break;
    }
    const confidence = candidates.length / heardTokens.length;
    if (candidates.length < config.minMatchedTokens || confidence < config.minConfidence) continue;
    if (best && confidence <= best.confidence) continue;
    best = { startImportIndex: candidates[0].importIndex, endImportIndex: candidates[candidates.length - 1].importIndex, candidates, confidence };
  }
  return best;
}

/** The given anchor tokens, in order, paired with the indices of the text's first (or last) spoken tokens. */
function indexEdgeTokens(tokens: readonly string[], anchor: readonly string[], fromEnd: boolean): IndexedToken[] {
  const spoken = spokenIndexed(tokens);
  const pool = spoken.length > 0 ? spoken.map((s) => s.importIndex) : tokens.map((_, i) => i);
  const n = Math.min(anchor.length, pool.length);
  const indices = fromEnd ? pool.slice(pool.length - n) : pool.slice(0, n);
  const picked = fromEnd ? anchor.slice(anchor.length - n) : anchor.slice(0, n);
  return picked.map((token, i) => ({ token, importIndex: indices[i] }));
}

export const indexOpeningTokens = (tokens: readonly string[], opening: readonly string[]) => indexEdgeTokens(tokens, opening, false);
export const indexClosingTokens = (tokens: readonly string[], closing: readonly string[]) => indexEdgeTokens(tokens, closing, true);
