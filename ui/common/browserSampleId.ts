/** Pseudo transcript id of the demonstration transcript shown without the core. */
export const BROWSER_SAMPLE_ID = "__tavik_browser_sample__";

export function isBrowserSampleTranscriptId(id: string | null | undefined): boolean {
  return id === BROWSER_SAMPLE_ID;
}
