// Which kind of page a document path shows. Routes are document paths, so a second window opened
// on "/zevuzoreduz/<id>" starts this same interface on its editor route.

export const LIST_PATH = "/zevuzoreduz";
export const RECIPES_PATH = "/recipes";
export const SETTINGS_PATH = "/settings/zevuzoreduz";
export const USER_SETTINGS_PATH = "/settings/user";
export const ACCOUNT_SETTINGS_PATH = "/settings/account";

export function editorPath(transcriptId: string): string {
  return `${LIST_PATH}/${transcriptId}`;
}

/** A proofreading path, or "/zevuzoreduz/" with exactly one further segment. */
export function isEditorRoute(path: string): boolean {
  if (path.includes("/proofread")) return true;
  const prefix = `${LIST_PATH}/`;
  if (!path.startsWith(prefix)) return false;
  const rest = path.slice(prefix.length);
  return rest !== "" && !rest.includes("/");
}

/** Any path below "/zevuzoreduz/" with a transcript segment; enables "Close Transcript". */
export function isTranscriptRoute(path: string): boolean {
  return /^\/zevuzoreduz\/[^/]/.test(path);
}

export function isNavLinkActive(path: string, target: string): boolean {
  return path === target || path.startsWith(`${target}/`);
}
