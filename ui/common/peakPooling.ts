// Pooling waveform peaks into fewer bins, each keeping the smallest min and the largest max of
// the bins it covers; the text import and the editor both reduce peaks this way.

/** k buckets over bins [start, end): each the smallest min and largest max of its bins (0 when empty). */
export function bucketPeaks(
  min: ArrayLike<number>,
  max: ArrayLike<number>,
  startBin: number,
  endBin: number,
  bucketCount: number,
): { min: Float32Array; max: Float32Array } {
  const k = Math.max(1, Math.floor(bucketCount));
  const out = { min: new Float32Array(k), max: new Float32Array(k) };
  const length = endBin - startBin;
  if (length <= 0) return out;
  for (let u = 0; u < k; u += 1) {
    const from = startBin + Math.floor((u * length) / k);
    const to = startBin + Math.floor(((u + 1) * length) / k);
    if (to <= from) continue;
    let lo = Infinity;
    let hi = -Infinity;
    for (let b = from; b < to; b += 1) {
      lo = Math.min(lo, min[b] ?? 0);
      hi = Math.max(hi, max[b] ?? 0);
    }
    out.min[u] = lo;
    out.max[u] = hi;
  }
  return out;
}

/** The peaks as they are when they fit in maxBins, else bucketed into maxBins. */
export function downsamplePeaks(min: ArrayLike<number>, max: ArrayLike<number>, maxBins: number): { min: Float32Array; max: Float32Array } {
  const length = Math.min(min.length, max.length);
  if (length <= maxBins) return { min: Float32Array.from(min), max: Float32Array.from(max) };
  return bucketPeaks(min, max, 0, length, maxBins);
}
