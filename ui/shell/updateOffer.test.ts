import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { type DesktopUpdateInfo, scheduleTavikDocumentSync, setInvokeBridge } from "../client";
import { WordsWriteBack } from "../editor/document/writeBack";
import { run } from "../editor/document/testWords";
import { recordingBridge } from "../testing/recordingBridge";
import { canUpdateInPlace, updateInPlace } from "./updateOffer";

const offer: DesktopUpdateInfo = {
  currentVersion: "2.3.7",
  latestVersion: "2.4.0",
  assetId: 7,
  assetName: "Tavik.AppImage",
  downloadUrl: "https://downloads.example/Tavik.AppImage",
};
const replies = { update_transcript_data: null, schedule_tavik_document_sync: null, download_and_apply_desktop_update: null };
let calls: ReturnType<typeof recordingBridge>;

beforeEach(() => {
  vi.useFakeTimers();
  calls = recordingBridge(replies);
});
afterEach(() => {
  vi.useRealTimers();
  setInvokeBridge();
});

describe("canUpdateInPlace", () => {
  it.each([
    { what: "a named installer this build can check", info: offer, inPlace: true },
    // the build has no release key: the core says why, and the release page is offered instead
    { what: "a build that cannot check installers", info: { ...offer, installUnavailableReason: "This build cannot check installers" }, inPlace: false },
    { what: "no installer named", info: { ...offer, downloadUrl: null }, inPlace: false },
  ])("$what", ({ info, inPlace }) => {
    expect(canUpdateInPlace(info)).toBe(inPlace);
  });
});

describe("Update now", () => {
  it("sends a pending document sync before the download, and the sync timer fires no second one", async () => {
    scheduleTavikDocumentSync("t1");
    await updateInPlace(offer);
    expect(calls.map((c) => c.name)).toEqual(["schedule_tavik_document_sync", "download_and_apply_desktop_update"]);
    expect(calls[1].args).toEqual({ downloadUrl: offer.downloadUrl, version: "2.4.0", assetName: "Tavik.AppImage" });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(calls).toHaveLength(2);
  });

  it("saves an editor list still waiting for its timer, then sends its document sync, then downloads", async () => {
    const writeBack = new WordsWriteBack({ transcriptId: "t2" });
    writeBack.applyRow({ id: "t2", rawJson: JSON.stringify(run("A", 2)) });
    writeBack.changeWords(run("B", 2));
    await updateInPlace(offer);
    expect(calls.map((c) => c.name)).toEqual(["update_transcript_data", "schedule_tavik_document_sync", "download_and_apply_desktop_update"]);
    expect(writeBack.hasPendingSave).toBe(false);
  });

  it("an offer without an installer sends nothing", async () => {
    scheduleTavikDocumentSync("t3");
    await expect(updateInPlace({ ...offer, downloadUrl: " " })).rejects.toThrow("No installer download URL for this platform.");
    expect(calls).toEqual([]);
  });
});
