// Before the application ends (the window closes, an update installs), the changes still waiting
// for their timers are written and their package document syncs sent.
import { flushTavikDocumentSyncs } from "../client";
import { flushPendingWrites as flushEditorWrites } from "../editor/document/pendingWrites";

export async function flushPendingWrites(): Promise<void> {
  await flushEditorWrites();
  await flushTavikDocumentSyncs();
}
