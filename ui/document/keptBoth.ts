// What the page says when another package stood where a transcript's document was (a colleague's
// returned corrections saved over it) and both were kept: which file now holds whose work, in
// plain words. A sync finds it and answers the new place; an open of that package finds it too.

const fileName = (path: string) => path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
const folderOf = (path: string) => path.slice(0, Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")));

/** The notice for a sync that wrote `synced` while the row's document was `before`; null when the document stayed where it was. */
export function keptBothNotice(before: unknown, synced: unknown): string | null {
  if (typeof synced !== "string" || !synced || typeof before !== "string" || !before || before === synced) return null;
  const sameFolder = folderOf(before) === folderOf(synced);
  const [other, own] = sameFolder ? [fileName(before), fileName(synced)] : [before, synced];
  return (
    `Another package was saved over “${other}”, perhaps a colleague's corrections. It is kept as it is, and this ` +
    `transcript's own work is now in “${own}”${sameFolder ? " beside it" : ""}. Open “${other}” with File → Open TAVIK Package… ` +
    "to see the other version; send the file that holds the work you mean to send."
  );
}

/** The notice for an open that kept a transcript's work beside the package it opened ("tavik-document-kept-beside"). */
export function keptBesideNotice(payload: unknown): string | null {
  const { path, replacedBy } = (payload ?? {}) as { path?: unknown; replacedBy?: unknown };
  if (typeof path !== "string" || !path || typeof replacedBy !== "string" || !replacedBy) return null;
  const sameFolder = folderOf(path) === folderOf(replacedBy);
  const [other, own] = sameFolder ? [fileName(replacedBy), fileName(path)] : [replacedBy, path];
  return (
    `“${other}” is another version saved over your document, perhaps a colleague's corrections, and opens as a ` +
    `transcript of its own. Your earlier work on it is now in “${own}”${sameFolder ? " beside it" : ""}; send the file ` +
    "that holds the work you mean to send."
  );
}
