// The page's writes of single row columns (status, duration, failure, speech analysis, channel
// configuration, case metadata), each
// through the row's owner: the page's copy takes the change at once, and reads of the row wait
// for the write. A transcript that is not stored writes nothing.
import { rowSends, type Transcript } from "../../client";
import type { TranscriptRowOwner } from "./transcriptRowOwner";

export function rowWritesOf(owner: TranscriptRowOwner) {
  const write = async (changes: Partial<Transcript>, send: (id: string) => Promise<unknown>): Promise<void> => {
    const id = owner.transcriptId;
    if (id) await owner.write(changes, () => send(id));
  };
  return {
    status: (status: string) => write({ status }, (id) => rowSends.status(id, status)),
    duration: (duration: number) => write({ duration }, (id) => rowSends.duration(id, duration)),
    /** A run or start that failed: the row ends in ERROR with the message. */
    failure: (message: string) => write({ status: "ERROR", errorMessage: message }, (id) => rowSends.failure(id, message)),
    /** The channel configuration (JSON text). */
    channelConfig: (channelConfig: string) => write({ channelConfig }, (id) => rowSends.channelConfig(id, channelConfig)),
    caseMetadata: (meta: Parameters<typeof rowSends.caseMetadata>[1]) => write({ caseMetadata: JSON.stringify(meta) }, (id) => rowSends.caseMetadata(id, meta)),
    /** The speech analysis, built by `edit` from the one the page holds (a merge keeps what it adds to). */
    activityAnalysis: (edit: (held: unknown) => string) => {
      const activityAnalysis = edit(owner.row.activityAnalysis);
      return write({ activityAnalysis }, (id) => rowSends.activityAnalysis(id, activityAnalysis));
    },
  };
}

export type RowWrites = ReturnType<typeof rowWritesOf>;
