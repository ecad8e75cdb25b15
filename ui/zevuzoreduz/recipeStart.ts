/** Resolves after the page has painted: two animation frames, then a zero-delay timer. */
export function yieldForTranscriptRecipeStart(): Promise<void> {
  return new Promise((resolve) => {
    const frame = globalThis.requestAnimationFrame ?? ((cb: () => void) => setTimeout(cb, 16));
    frame(() => frame(() => setTimeout(resolve, 0)));
  });
}
