// When the editor opens audio first: the page shows the audio-ready panel instead of the
// transcript until the user keeps listening (remembered for this window's session) or adds text.
import { perTranscriptKey, readStored, removeStored, SESSION_KEY_PREFIXES, writeStored } from "../../common/storage";

export interface SetupConditions {
  loaded: boolean;
  hasRow: boolean;
  sample: boolean;
  wordCount: number;
  status: string | null | undefined;
  primaryAudioPath: string | null | undefined;
  dismissed: boolean;
}

export const isSetupMode = (c: SetupConditions) =>
  c.loaded && c.hasRow && !c.sample && c.wordCount === 0 && c.status !== "PROCESSING" && !!c.primaryAudioPath && !c.dismissed;

/** "Add text" stands in the side panel once the user chose to keep listening to a transcript without words. */
export const addTextOffered = (c: Pick<SetupConditions, "wordCount" | "dismissed" | "primaryAudioPath">) =>
  c.wordCount === 0 && c.dismissed && !!c.primaryAudioPath;

const key = (transcriptId: string) => perTranscriptKey(SESSION_KEY_PREFIXES.setupDismissed, transcriptId);

export const readSetupDismissed = (transcriptId: string) => readStored("session", key(transcriptId)) === "1";

export function storeSetupDismissed(transcriptId: string, dismissed: boolean): void {
  if (dismissed) writeStored("session", key(transcriptId), "1");
  else removeStored("session", key(transcriptId));
}
