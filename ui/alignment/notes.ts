// A transcript's notes: a JSON object text that several features add their keys to.

/** The notes as an object; anything that is not a JSON object gives an empty one. */
export function parseNotesJson(text: string | null | undefined): Record<string, unknown> {
  if (!text?.trim()) return {};
  try {
    const parsed: unknown = JSON.parse(text);
    return parsed && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}
