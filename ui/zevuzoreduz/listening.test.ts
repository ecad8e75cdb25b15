import { afterEach, describe, expect, it } from "vitest";
import { setInvokeBridge } from "../client";
import { recordingBridge } from "../testing/recordingBridge";
import { getPendingOpenExistingChoice, openForListening, requestOpenExistingChoice, resolveOpenExistingChoice } from "./listening";
import { firstPlayableAudioPath, isPlayableAudioPath, stitchedBinsPerChunk } from "./playableAudio";

afterEach(() => setInvokeBridge());

describe("playable paths", () => {
  const rows = [
    // a TRM mix is not playable; the scheme comes off the address
    { row: { channelFiles: '{"allMixPath":"/d/mix.trm"}', fileUrl: "file:///rec/a.mp3" }, path: "/rec/a.mp3" },
    { row: { channelFiles: { all_mix_path: " /d/mix.wav " } }, path: "/d/mix.wav" },
    { row: { channelFiles: '{"channels":["/d/c0.avi","/d/c1.ogg"]}' }, path: "/d/c1.ogg" },
    // unreadable channel files are skipped, the source path still counts
    { row: { channelFiles: "{", sourceFilePath: "/s/x.M4A" }, path: "/s/x.M4A" },
    { row: { fileUrl: "/v/clip.avi" }, path: null },
  ];
  for (const c of rows) it(JSON.stringify(c.row), () => expect(firstPlayableAudioPath(c.row)).toBe(c.path));
  it("video containers never play", () => expect(isPlayableAudioPath("/a/x.mp3.avi")).toBe(false));
  const bins = [
    { chunks: 1, bins: 500 },
    { chunks: 4, bins: 500 },
    { chunks: 15, bins: 133 },
    { chunks: 20, bins: 100 },
    { chunks: 0, bins: 500 },
  ];
  for (const c of bins) it(`${c.chunks} chunks`, () => expect(stitchedBinsPerChunk(c.chunks)).toBe(c.bins));
});

describe("the open-existing question", () => {
  it("a newer question replaces a pending one, whose caller goes on as listen-only", async () => {
    const first = requestOpenExistingChoice("/a/one.mp3");
    const second = requestOpenExistingChoice("/b/two.mp3");
    await expect(first).resolves.toBe("listen-only");
    expect(getPendingOpenExistingChoice()).toEqual({ audioPath: "/b/two.mp3", basename: "two.mp3" });
    resolveOpenExistingChoice("open-existing");
    await expect(second).resolves.toBe("open-existing");
    expect(getPendingOpenExistingChoice()).toBeNull();
  });


  it("with a package beside the audio, listen-only creates a new transcript anyway", async () => {
    const calls = recordingBridge({ probe_adjacent_tavik_data: "/r/h.mp3", process_audio_files: "t9" });
    const result = openForListening(["/r/h.mp3", "/r/notes.png"]);
    await Promise.resolve();
    await new Promise((r) => setTimeout(r, 0));
    resolveOpenExistingChoice("listen-only");
    expect(await result).toEqual({ kind: "listen", transcriptId: "t9", navigateState: { audioFirstSetup: true, tabLabel: "h.mp3" } });
    expect(calls.find((c) => c.name === "process_audio_files")?.args).toEqual({
      request: { files: ["/r/h.mp3"], metadata: { knownSpeakers: [] }, copySourceAudioToLibrary: true, skipTrmBackgroundSplit: true },
    });
  });

  it("without audio nothing is asked", async () => {
    const calls = recordingBridge({});
    expect(await openForListening(["/a/notes.txt"])).toBeNull();
    expect(calls).toEqual([]);
  });
});
