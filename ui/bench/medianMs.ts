// The benchmarks' one timing rule: a warm-up run, then the median of `rounds` runs.
export function medianMs(work: () => void, rounds = 9): number {
  work();
  const times: number[] = [];
  for (let r = 0; r < rounds; r++) {
    const t = performance.now();
    work();
    times.push(performance.now() - t);
  }
  return times.sort((a, b) => a - b)[rounds >> 1];
}
