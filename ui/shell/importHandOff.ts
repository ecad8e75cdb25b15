/**
 * Where the drop zone and the TRM open listener hand recordings and texts over to the import
 * flows (listening, the upload dialog, text alignment). Those flows are not built yet, so the
 * hand-off only says so in the console; packages open already, without them.
 */
export function handOffToImportFlows(source: "drop" | "trm-open", paths: readonly string[]): void {
  console.info(`[tavik:fe] ${source}: importing recordings is not built yet; left alone:`, paths);
}
