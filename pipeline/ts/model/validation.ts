// Reading recipe records from outside a run: the legacy sidecar file, provenance events among a
// transcript's timing events, and audio references built from a path.
import type { z } from "zod";
import { type AudioLocation, type RecipeProvenanceRecord, RecipeProvenanceRecordSchema, type TavikDataFile, TavikDataFileSchema } from "./schemas";

export type Validation<T> = { ok: true; data: T } | { ok: false; error: string };

function issuesText(error: z.ZodError): string {
  const issues = error.issues.map((issue) => `${issue.path.map(String).join(".")}: ${issue.message}`).join("; ");
  return issues || "Schema validation failed";
}

/** The parsed and defaulted sidecar, or the failure text ("Invalid JSON" or the schema's issues). */
export function parseTavikDataFile(text: string): Validation<TavikDataFile> {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { ok: false, error: "Invalid JSON" };
  }
  const parsed = TavikDataFileSchema.safeParse(value);
  return parsed.success ? { ok: true, data: parsed.data } : { ok: false, error: issuesText(parsed.error) };
}

/** The last valid "recipe.provenance" value among timing events, or null. */
export function extractLatestRecipeProvenance(timingEvents: unknown): RecipeProvenanceRecord | null {
  if (!Array.isArray(timingEvents)) return null;
  for (let i = timingEvents.length - 1; i >= 0; i--) {
    const event: unknown = timingEvents[i];
    if (!event || typeof event !== "object") continue;
    const { kind, value } = event as { kind?: unknown; value?: unknown };
    if (kind !== "recipe.provenance" || value === undefined) continue;
    const parsed = RecipeProvenanceRecordSchema.safeParse(value);
    if (parsed.success) return parsed.data;
  }
  return null;
}

const KNOWN_FORMATS = ["mp3", "m4a", "trm", "wav"] as const;

function fileNameOf(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

function extensionOf(fileName: string): string {
  const dot = fileName.lastIndexOf(".");
  return dot < 0 ? "" : fileName.slice(dot + 1).toLowerCase();
}

/** An audio location's format: the file's extension when it is one the steps know, else mp3. */
export function inferAudioFormatFromPath(path: string): AudioLocation["format"] {
  const extension = extensionOf(fileNameOf(path));
  return KNOWN_FORMATS.find((known) => known === extension) ?? "mp3";
}

/** A recipe input for a file the user picked: size unknown (0), format by extension, else mp3. */
export function createAudioLocationFromPath(path: string): AudioLocation {
  const fileName = fileNameOf(path);
  const extension = extensionOf(fileName);
  const format = inferAudioFormatFromPath(path);
  return {
    filePath: path,
    fileName,
    fileSize: 0,
    format,
    createdAt: new Date(),
    metadata: { source: "file-upload", originalExtension: extension },
  };
}
