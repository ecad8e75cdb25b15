// The core decodes arguments strictly: an integer argument refuses 12.5 (and 12.0 sent as a
// float), a required flag refuses null. Wrappers shape their values here before sending.

/** A whole number for an integer argument; fractional inputs are rounded to the nearest. */
export function int(value: number): number {
  return Math.round(value);
}

export function optInt(value: number | null | undefined): number | null {
  return value === null || value === undefined || !Number.isFinite(value) ? null : Math.round(value);
}

/** An optional argument: absent and undefined are both sent as null. */
export function opt<T>(value: T | null | undefined): T | null {
  return value ?? null;
}

export function flag(value: unknown): boolean {
  return value === true;
}
