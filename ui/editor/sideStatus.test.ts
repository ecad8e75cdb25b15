import { describe, expect, it } from "vitest";
import { sideStatusLabel, trmSourcePath } from "./sideStatus";

const base = { saveState: "idle", documentSyncState: "idle", isProcessing: false, showAudioPrepBanner: false, audioLoadError: null, rowStatus: "AUDIO_ONLY" };

describe("status pill", () => {
  it.each([
    [{ saveState: "saving", isProcessing: true }, "Saving"],
    [{ saveState: "error" }, "Save failed"],
    [{ documentSyncState: "syncing", isProcessing: true }, "Syncing document"],
    [{ isProcessing: true, audioLoadError: "x" }, "Processing"],
    [{ showAudioPrepBanner: true }, "Preparing audio"],
    [{ audioLoadError: "no file" }, "Audio unavailable"],
    [{}, "AUDIO ONLY"],
    [{ rowStatus: null }, "Active"],
  ])("%o reads %s", (patch, want) => expect(sideStatusLabel({ ...base, ...patch })).toBe(want));
  it.each([
    [{ sourceFilePath: "/rec/Court.TRM", fileUrl: "/lib/mix.mp3" }, "/rec/Court.TRM"],
    [{ sourceFilePath: null, fileUrl: "/rec/a.trm" }, "/rec/a.trm"],
    [{ sourceFilePath: "/rec/a.mp3", fileUrl: "/rec/a.trm" }, null], // the source path decides when there is one
    [null, null],
  ])("the TRM source of %o is %s", (row, want) => expect(trmSourcePath(row)).toBe(want));
});
