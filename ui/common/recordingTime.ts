// The recording time a court recorder writes into a file name, and the order of a hearing's TRM
// files by it. Times in file names are local times. Shared by the import screens and the recipe
// package's chunker.

export interface RecordingTime {
  detected: boolean;
  timestamp?: Date;
  rawMatch?: string;
  year?: number;
  month?: number;
  day?: number;
  hour?: number;
  minute?: number;
}

export function baseName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

export function isTrmFile(path: string): boolean {
  return path.toLowerCase().endsWith(".trm");
}

// Each pattern yields year, month, day, hour, minute from its groups.
const TIME_PATTERNS: { re: RegExp; parts: (m: RegExpExecArray) => string[] }[] = [
  { re: /_(\d{4})(\d{2})(\d{2})-(\d{2})(\d{2})_/, parts: (m) => m.slice(1, 6) },
  { re: /(20\d{2})(\d{2})(\d{2})-(\d{2})(\d{2})/, parts: (m) => m.slice(1, 6) },
  { re: /(20\d{2})-(\d{2})-(\d{2})[_\s](\d{2})-(\d{2})/, parts: (m) => m.slice(1, 6) },
  { re: /(20\d{2})(\d{2})(\d{2})_(\d{2})(\d{2})/, parts: (m) => m.slice(1, 6) },
];

function validTime(year: number, month: number, day: number, hour: number, minute: number): Date | null {
  if (year < 1900 || year > 2100 || month < 1 || month > 12 || day < 1 || day > 31) return null;
  if (hour > 23 || minute > 59) return null;
  const date = new Date(year, month - 1, day, hour, minute);
  // 30 February rolls over into March: not that calendar day
  if (date.getFullYear() !== year || date.getMonth() !== month - 1 || date.getDate() !== day) return null;
  return date;
}

export function parseRecordingTimeFromFilename(path: string): RecordingTime {
  if (!path) return { detected: false };
  const name = baseName(path);
  for (const { re, parts } of TIME_PATTERNS) {
    const match = re.exec(name);
    if (!match) continue;
    const [year, month, day, hour, minute] = parts(match).map(Number);
    const timestamp = validTime(year, month, day, hour, minute);
    if (timestamp) return { detected: true, timestamp, rawMatch: match[0], year, month, day, hour, minute };
  }
  return { detected: false };
}

/** TRM files first, by recording time; every other path after them in its given order. */
function compareByRecordingTime(a: string, b: string): number {
  const ta = parseRecordingTimeFromFilename(a).timestamp?.getTime();
  const tb = parseRecordingTimeFromFilename(b).timestamp?.getTime();
  if (ta !== undefined && tb !== undefined && ta !== tb) return ta - tb;
  if (ta !== undefined && tb === undefined) return -1;
  if (ta === undefined && tb !== undefined) return 1;
  return a.localeCompare(b);
}

export function orderTrmPathsByRecordingTime(paths: readonly string[]): string[] {
  const trm = paths.filter(isTrmFile).sort(compareByRecordingTime);
  return [...trm, ...paths.filter((p) => !isTrmFile(p))];
}

