// Texts of the navigation bar's header that depend on the published values.

const EMPTY_CHIP = "—";

export function chipValue(value: string | undefined): string {
  return value ? value : EMPTY_CHIP;
}

/** The review button's label, or null when there is nothing to show. */
export function reviewButtonText(proofPercent: number | undefined, openIssueCount: number | undefined): string | null {
  const hasPercent = typeof proofPercent === "number";
  const issues = openIssueCount ?? 0;
  if (!hasPercent && issues <= 0) return null;
  const parts: string[] = [];
  if (hasPercent) parts.push(`Listened ${Math.round(proofPercent)}%`);
  if (issues > 0) parts.push(`${hasPercent ? "· " : ""}${issues} ${issues === 1 ? "issue" : "issues"}`);
  return parts.join(" ");
}
