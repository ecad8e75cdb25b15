// "]" and "[" step through the review queue: the cursor starts at 0 for each transcript; "]"
// jumps to the issue under the cursor and then advances it, "[" moves it back and jumps there.

export interface IssueStep {
  target: number;
  cursor: number;
}

export function nextIssueStep(cursor: number, count: number): IssueStep | null {
  if (count <= 0) return null;
  const target = ((cursor % count) + count) % count;
  return { target, cursor: (target + 1) % count };
}

export function previousIssueStep(cursor: number, count: number): IssueStep | null {
  if (count <= 0) return null;
  const target = (((cursor - 1) % count) + count) % count;
  return { target, cursor: target };
}

/** "[" or "]" without Cmd, Ctrl or Alt; Shift does not matter to a bracket. */
export function issueKeyDirection(event: { key: string; metaKey: boolean; ctrlKey: boolean; altKey: boolean }): "next" | "previous" | null {
  if (event.metaKey || event.ctrlKey || event.altKey) return null;
  if (event.key === "]") return "next";
  if (event.key === "[") return "previous";
  return null;
}
