// The text a failure shows: the command client rejects with the core's error text (a string),
// other code throws Error objects; either way the user reads the real cause.

/** A failure's own text (an Error's message or a rejected text), else the fallback. */
export function failureText(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === "string" && error) return error;
  return fallback;
}
