// File-name times are local: the test run fixes TZ (Australia/Sydney) in the Vitest settings.
import { afterEach, describe, expect, it } from "vitest";
import { setInvokeBridge } from "../client";
import {
  analyzeTrmSequence,
  australianClock,
  inferSegmentStepMinutes,
  joinedTrmDisplayName,
  orderTrmPathsByRecordingTime,
  parseRecordingTimeFromFilename,
  planTrmJoin,
  readTrmSegmentManifest,
  recordingTimeIso,
  sourceAudioPathsOfTranscript,
  summarizeTrmSequence,
} from "./trmSequence";

afterEach(() => setInvokeBridge());

describe("recording time in a file name", () => {
  const cases: { name: string; time: string | null }[] = [
    { name: "/rec/Court_20240115-0930_A.trm", time: "2024-01-15 09:30" },
    // without the underscores, a year beginning 20
    { name: "C:\\rec\\x20240115-0930.trm", time: "2024-01-15 09:30" },
    { name: "hearing 2024-01-15 09-30.trm", time: "2024-01-15 09:30" },
    { name: "2024-01-15_09-30.trm", time: "2024-01-15 09:30" },
    { name: "rec20240115_0930.trm", time: "2024-01-15 09:30" },
    // 30 February is no day
    { name: "Court_20240230-0930_A.trm", time: null },
    { name: "Court_20240115-2460_A.trm", time: null },
    { name: "hearing.trm", time: null },
    // only the base name counts, not a dated folder
    { name: "/2024-01-15 09-30/hearing.trm", time: null },
  ];
  it.each(cases)("$name", ({ name, time }) => {
    const parsed = parseRecordingTimeFromFilename(name);
    expect(parsed.detected).toBe(time !== null);
    if (time) {
      const t = parsed.timestamp!;
      const two = (n: number) => String(n).padStart(2, "0");
      expect(`${t.getFullYear()}-${two(t.getMonth() + 1)}-${two(t.getDate())} ${two(t.getHours())}:${two(t.getMinutes())}`).toBe(time);
    }
  });

  it("the ISO time is the local time in UTC", () => {
    // Sydney in January is UTC+11
    expect(recordingTimeIso(parseRecordingTimeFromFilename("Court_20240115-0930_A.trm"))).toBe("2024-01-14T22:30:00.000Z");
  });
});

describe("segment step", () => {
  const cases: { diffs: number[]; step: number | undefined }[] = [
    { diffs: [5, 5, 10, 5], step: 5 },
    // no candidate fits half: the median of an even count
    { diffs: [7, 8], step: 7.5 },
    { diffs: [10, 30], step: 10 },
    // within a minute of a candidate counts
    { diffs: [14, 16, 15], step: 15 },
    { diffs: [0, -3], step: undefined },
  ];
  it.each(cases)("$diffs", ({ diffs, step }) => {
    expect(inferSegmentStepMinutes(diffs)).toBe(step);
  });
});

describe("ordering", () => {
  it("timed TRM files by time, untimed after them by path, other files last in their order", () => {
    const paths = ["/z.mp3", "/b/untimed.trm", "/Court_20240115-0940_A.TRM", "/a/untimed.trm", "/Court_20240115-0930_A.trm", "/a.wav"];
    expect(orderTrmPathsByRecordingTime(paths)).toEqual([
      "/Court_20240115-0930_A.trm",
      "/Court_20240115-0940_A.TRM",
      "/a/untimed.trm",
      "/b/untimed.trm",
      "/z.mp3",
      "/a.wav",
    ]);
  });
});

describe("sequence analysis", () => {
  const court = ["Court_20240115-1010_A.trm", "Court_20240115-0930_A.trm", "Court_20240115-0940_A.trm"].map((n) => `/rec/${n}`);

  it("three court files: step 10, one gap of 20 minutes after the second, expected at 09:50", () => {
    const durations = new Map(court.map((p) => [p, 600]));
    const a = analyzeTrmSequence(court, durations);
    expect(a.orderedPaths.map((p) => p.slice(5))).toEqual([
      "Court_20240115-0930_A.trm",
      "Court_20240115-0940_A.trm",
      "Court_20240115-1010_A.trm",
    ]);
    expect(a.inferredStepMinutes).toBe(10);
    expect(a.gaps).toHaveLength(1);
    expect(a.gaps[0]).toMatchObject({ afterBasename: "Court_20240115-0940_A.trm", missingMinutes: 20 });
    expect(australianClock(a.gaps[0].expectedStart)).toBe("09:50");
    expect(a.segments.map((s) => s.globalStartSec)).toEqual([0, 600, 1200]);
    expect(a.warnings).toEqual([]);
    expect(summarizeTrmSequence(a)).toBe("3 TRM files · 15 Jan 2024, 09:30 → 15 Jan 2024, 10:00 · 30 min total");
  });

  it("a length far from the step is reported; a failed probe (0 s) is not", () => {
    const durations = new Map([
      [court[0], 600],
      [court[1], 240],
    ]);
    expect(analyzeTrmSequence(court, durations).warnings).toEqual([
      "Court_20240115-0930_A.trm: probed duration (4 min) differs from typical step (10 min)",
    ]);
  });

  it("files without times: both warnings, and the joined name says so", () => {
    const paths = ["/h/hearing2.trm", "/h/hearing.trm"];
    const a = analyzeTrmSequence(paths, new Map());
    expect(a.warnings).toEqual([
      "2 file(s) have no parseable recording time in the filename — using path order as tie-break",
      "More than half of TRM files lack parseable timestamps — join order may be unreliable",
    ]);
    expect(joinedTrmDisplayName(a.orderedPaths, a)).toBe("hearing.trm_joined_(2files).trm");
  });

  it("no TRM files at all", () => {
    expect(analyzeTrmSequence(["/a.mp3"], new Map())).toMatchObject({ orderedPaths: [], warnings: ["No TRM files in selection"] });
  });
});

describe("join plan", () => {
  function probing(seconds: Record<string, number | string>) {
    const asked: string[] = [];
    setInvokeBridge(async (name, args) => {
      expect(name).toBe("ffprobe_audio");
      const path = args.filePath as string;
      asked.push(path);
      if (!(path in seconds)) throw "Failed to run ffprobe: missing";
      return { format: { duration: String(seconds[path]) } };
    });
    return asked;
  }

  it("two timed TRM files and an MP3: only the TRM files, named by start and probed end", async () => {
    const asked = probing({ "/r/Court_20240115-0930_A.trm": 605.5, "/r/Court_20240115-0940_A.trm": 600 });
    const plan = await planTrmJoin(["/r/Court_20240115-0940_A.trm", "/r/notes.mp3", "/r/Court_20240115-0930_A.trm"]);
    expect(asked.sort()).toEqual(["/r/Court_20240115-0930_A.trm", "/r/Court_20240115-0940_A.trm"]);
    expect(plan.orderedPaths).toEqual(["/r/Court_20240115-0930_A.trm", "/r/Court_20240115-0940_A.trm"]);
    // 09:30 plus 1205.5 s ends at 09:50
    expect(plan.displayFilename).toBe("Court_20240115-0930_to_20240115-0950_(2files).trm");
    expect(plan.scheduledStartAt).toBe("2024-01-14T22:30:00.000Z");
    expect(JSON.parse(plan.sourceSegmentManifestJson!)).toEqual([
      { path: "/r/Court_20240115-0930_A.trm", basename: "Court_20240115-0930_A.trm", scheduledStartAt: "2024-01-14T22:30:00.000Z", globalStartSec: 0, durationSec: 605.5 },
      { path: "/r/Court_20240115-0940_A.trm", basename: "Court_20240115-0940_A.trm", scheduledStartAt: "2024-01-14T22:40:00.000Z", globalStartSec: 605.5, durationSec: 600 },
    ]);
  });

  it("a single TRM file needs no probe", async () => {
    const asked = probing({});
    expect(await planTrmJoin(["/a.mp3", "/x.trm"])).toEqual({ orderedPaths: ["/x.trm", "/a.mp3"] });
    expect(asked).toEqual([]);
  });
});

describe("segment manifest in the notes", () => {
  const cases: { what: string; notes: string | null; paths: string[] }[] = [
    { what: "entries with a path", notes: JSON.stringify({ trmSegmentManifest: [{ path: "/a.trm" }, { nopath: 1 }, "x"] }), paths: ["/a.trm"] },
    { what: "array notes", notes: "[]", paths: [] },
    { what: "unparsable", notes: "{", paths: [] },
    { what: "none", notes: null, paths: [] },
  ];
  it.each(cases)("$what", ({ notes, paths }) => {
    expect(readTrmSegmentManifest(notes).map((e) => e.path)).toEqual(paths);
  });

  it("source audio: the manifest, else the source path, else the file URL", () => {
    expect(sourceAudioPathsOfTranscript({ notes_json: JSON.stringify({ trmSegmentManifest: [{ path: "/1.trm" }, { path: "/2.trm" }] }) })).toEqual(["/1.trm", "/2.trm"]);
    expect(sourceAudioPathsOfTranscript({ sourceFilePath: "", fileUrl: "/f.mp3" })).toEqual(["/f.mp3"]);
    expect(sourceAudioPathsOfTranscript({})).toEqual([]);
  });
});
