import { describe, expect, it } from "vitest";
import {
  describeImportSelection,
  fileStem,
  formatLabel,
  isAudioWithTranscriptText,
  needsImportDialog,
  pairAudioWithSubtitle,
  pairAudioWithTranscriptText,
} from "./importSelection";

describe("where a selection goes", () => {
  const cases: { paths: string[]; direct: boolean; dialog: boolean; why: string }[] = [
    { paths: ["/a/a.mp3", "/a/a.txt"], direct: true, dialog: false, why: "audio and its text import directly" },
    { paths: ["/a/a.mp3", "/a/notes.txt"], direct: true, dialog: false, why: "different names still pair with one text" },
    // several audio files join under one text: the direct import is decided before the dialog
    { paths: ["/a/a.mp3", "/a/b.mp3", "/a/notes.txt"], direct: true, dialog: true, why: "several audio files join under one text" },
    { paths: ["/a/a.mp3", "/a/a.txt", "/a/a.srt"], direct: false, dialog: true, why: "a subtitle pair needs the choice" },
    { paths: ["/a/a.mp3", "/a/b.srt"], direct: false, dialog: false, why: "different stems do not pair: one file listens at once" },
    { paths: ["/a/a.mp3", "/a/a.srt"], direct: false, dialog: true, why: "same stems pair" },
    { paths: ["/a/x.wav"], direct: false, dialog: false, why: "a single wav opens for listening" },
    { paths: ["/a/x.wav", "/a/y.wav"], direct: false, dialog: true, why: "two audio files need the choice" },
    { paths: ["/a/a.mp3", "/a/a.txt", "/a/b.docx"], direct: false, dialog: true, why: "two texts, one pairs by stem: not a direct selection" },
    { paths: ["/a/h.tavik", "/a/a.mp3"], direct: false, dialog: false, why: "a package among audio is no package drop: it listens" },
  ];
  for (const c of cases) {
    it(c.why, () => {
      expect(isAudioWithTranscriptText(c.paths)).toBe(c.direct);
      expect(needsImportDialog(c.paths)).toBe(c.dialog);
    });
  }
});

describe("pairs and stems", () => {
  it("with several texts only the audio whose stem matches goes, alone", () => {
    expect(pairAudioWithTranscriptText(["/a/x.mp3", "/a/y.mp3", "/a/y.pdf", "/a/z.txt"])).toEqual({ audioPaths: ["/a/y.mp3"], textPath: "/a/y.pdf" });
    expect(pairAudioWithTranscriptText(["/a/x.mp3", "/a/y.pdf", "/a/z.txt"])).toBeNull();
    expect(pairAudioWithSubtitle(["C:\\r\\H.wav", "/s/H.vtt"])).toEqual({ audioPath: "C:\\r\\H.wav", subtitlePath: "/s/H.vtt" });
  });
  const stems = [
    { path: "/a/b.c.mp3", stem: "b.c" }, // only the last extension goes
    { path: "/a/.hidden", stem: ".hidden" }, // a leading dot is not an extension
    { path: "C:\\x\\Name.TXT", stem: "Name" },
  ];
  for (const c of stems) it(c.path, () => expect(fileStem(c.path)).toBe(c.stem));
});

describe("describing a selection", () => {
  it("the first TRM sets the format; the tip names the policy", () => {
    expect(describeImportSelection(["/a/x.mp3", "/a/y.TRM"])).toMatchObject({ hasTrm: true, primaryFormat: "trm", audioCount: 2 });
    expect(describeImportSelection(["/a/x.wav"])).toMatchObject({ hasTrm: false, primaryFormat: "wav", policyTip: null });
    expect(describeImportSelection([])).toMatchObject({ primaryFormat: null, audioCount: 0 });
  });
  const labels = [
    { ext: "trm", label: null },
    { ext: "mp3", label: "MP3" },
    { ext: "flac", label: "FLAC" },
    { ext: null, label: null },
  ];
  for (const c of labels) it(String(c.ext), () => expect(formatLabel(c.ext)).toBe(c.label));
});
