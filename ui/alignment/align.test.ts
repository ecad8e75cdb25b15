import { afterEach, describe, expect, it, vi } from "vitest";
import { setInvokeBridge } from "../client";
import { recordingBridge } from "../testing/recordingBridge";
import { alignTranscriptTextToAudio, loadActivityHint, readTranscriptTextFile } from "./align";
import { invokeAlignWordSpan, setTranscriptionStepFactory } from "./recipeServices";
import { parseTranscriptText } from "./textParse";
import type { RecognisedWord } from "./types";

afterEach(() => {
  setInvokeBridge();
  setTranscriptionStepFactory();
  vi.restoreAllMocks();
});

/** Recognition that hears the given words (times relative to the cut segment). */
function hearing(words: RecognisedWord[]) {
  setTranscriptionStepFactory(() => ({ id: "test-step", name: "Test", run: async () => ({ data: words }) }));
}

const text = parseTranscriptText("THE COURT: Good morning everyone. Please be seated and we will begin.");
const request = { audioPath: "/rec/a.mp3", tokens: text.tokens, paragraphs: text.paragraphs, durationSec: 60 };

describe("invokeAlignWordSpan", () => {
  it("a job that ends failed logs the fallback and aligns directly once", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const calls = recordingBridge({
      align_word_span_via_job: "job_1",
      wait_for_job_result: { id: "job_1", status: "failed", payload: { error: "boom" } },
      align_word_span: [{ start: 0, end: 0.25 }],
    });
    expect(await invokeAlignWordSpan({ audioPath: "/a.mp3", startSec: 2, endSec: 7, words: [{ word: "good" }] })).toEqual([{ start: 0, end: 0.25 }]);
    expect(warn).toHaveBeenCalledWith("[tavik:align] job queue failed — sync fallback", expect.anything());
    expect(calls.filter((c) => c.name === "align_word_span")).toHaveLength(1);
    expect(calls.find((c) => c.name === "wait_for_job_result")?.args).toEqual({ jobId: "job_1", timeoutMs: 600000 });
    expect(calls.find((c) => c.name === "align_word_span")?.args).toEqual({ audioPath: "/a.mp3", startSec: 2, endSec: 7, wordsJson: '[{"word":"good"}]', channelIndex: null });
  });

  it("a finished job answers its result", async () => {
    const calls = recordingBridge({ align_word_span_via_job: "job_2", wait_for_job_result: { id: "job_2", status: "done", payload: { result: [{ start: 1, end: 2 }] } } });
    expect(await invokeAlignWordSpan({ audioPath: "/a.mp3", startSec: 0, endSec: 5, words: [{ word: "x" }] })).toEqual([{ start: 1, end: 2 }]);
    expect(calls.map((c) => c.name)).toEqual(["align_word_span_via_job", "wait_for_job_result"]);
  });
});

describe("alignTranscriptTextToAudio", () => {
  it("with the forced aligner: the opening words take its times shifted by the window start (method local)", async () => {
    recordingBridge({
      probe_forced_aligner: true,
      align_word_span_via_job: "job_1",
      wait_for_job_result: { status: "done", payload: { result: Array.from({ length: 10 }, (_, i) => ({ start: i * 0.25, end: i * 0.25 + 0.25 })) } },
    });
    const result = await alignTranscriptTextToAudio({ ...request, activityHint: { firstSpeechStart: 3 } });
    expect(result.anchorMethod).toBe("local");
    expect(result.openingMatch).toMatchObject({ anchorStartSec: 3, anchorEndSec: 5.5, confidence: 1, matchedTokenCount: 10 });
    expect(result.words.map((w) => w.word)).toEqual(text.tokens);
    expect(result.words[0]).toMatchObject({ word: "Good", speaker: "THE COURT", tokenOrigin: "aligned" });
    expect(result.words[0].start).toBeCloseTo(3, 1);
    expect(result.words[1].start).toBeCloseTo(3.25, 1);
    expect(result.uncertainties.map((u) => u.kind)).toEqual(["vad_unavailable"]);
  });

  it("without the aligner, recognition of the start window anchors the text (method whisperx)", async () => {
    recordingBridge({ probe_forced_aligner: false, get_file_size: 100, extract_audio_segment: "/tmp/seg.wav" });
    hearing([
      { word: "um", start: 0.5, end: 0.7 },
      { word: "good", start: 1, end: 1.3 },
      { word: "morning", start: 1.35, end: 1.8 },
      { word: "everyone", start: 1.85, end: 2.4 },
    ]);
    const result = await alignTranscriptTextToAudio({ ...request, activityHint: { firstSpeechStart: 10 } });
    expect(result.anchorMethod).toBe("whisperx");
    // recognised times are of the segment cut from 10 s
    expect(result.openingMatch.anchorStartSec).toBe(11);
    expect(result.words[0].start).toBeCloseTo(11, 1);
    expect(result.warnings).toEqual([]);
  });

  it("recognition that fails falls back to the proportional anchor, with the step's error as the warning", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    recordingBridge({ probe_forced_aligner: false, get_file_size: 100, extract_audio_segment: "/tmp/seg.wav" });
    const result = await alignTranscriptTextToAudio({ ...request, activityHint: { firstSpeechStart: 2 } });
    expect(result.anchorMethod).toBe("proportional");
    // the recognition step's text: the core's refusal, a line break and no stack (a refusal has none)
    expect(result.warnings).toEqual(["Command copy_file_to_uploads not found\n"]);
    expect(result.openingMatch).toMatchObject({ anchorStartSec: 2, confidence: 0.25 });
    expect(result.words).toHaveLength(text.tokens.length);
  });

  it("a start window without speech and a phrase that does not match give their texts", async () => {
    recordingBridge({ probe_forced_aligner: false, get_file_size: 100, extract_audio_segment: "/tmp/seg.wav" });
    hearing([]);
    expect((await alignTranscriptTextToAudio(request)).warnings).toEqual(["No speech detected in the start window. Widen the range or adjust the start time."]);
    hearing([{ word: "completely", start: 0, end: 1 }, { word: "different", start: 1, end: 2 }]);
    expect((await alignTranscriptTextToAudio(request)).warnings).toEqual(["Could not match the opening phrase to the audio in the start window."]);
  });

  it("a short text transcribes no end window", async () => {
    const calls = recordingBridge({ probe_forced_aligner: false, get_file_size: 100, extract_audio_segment: "/tmp/seg.wav" });
    hearing([{ word: "good", start: 0, end: 0.3 }, { word: "morning", start: 0.3, end: 0.6 }]);
    await alignTranscriptTextToAudio(request);
    expect(calls.filter((c) => c.name === "extract_audio_segment").map((c) => c.args)).toEqual([{ filePath: "/rec/a.mp3", startSec: 0, endSec: 45, channelIndex: null }]);
  });

  it("a long text is anchored at its end too", async () => {
    const long = parseTranscriptText(Array.from({ length: 320 }, (_, i) => `w${i}`).join(" "));
    const calls = recordingBridge({ probe_forced_aligner: false, get_file_size: 100, extract_audio_segment: "/tmp/seg.wav" });
    // both windows hear the same words: the closing phrase is not found in them
    hearing(["w0", "w1", "w2", "w3"].map((word, i) => ({ word, start: i * 0.3, end: i * 0.3 + 0.3 })));
    const result = await alignTranscriptTextToAudio({ ...request, tokens: long.tokens, paragraphs: long.paragraphs, durationSec: 300 });
    expect(calls.filter((c) => c.name === "extract_audio_segment").map((c) => [c.args.startSec, c.args.endSec])).toEqual([[0, 45], [254.95, 299.95]]);
    expect(result.warnings).toEqual(["Closing phrase did not match the end window; timings use the opening anchor only."]);
  });
});

describe("reading texts and activity", () => {
  const readers: [string, string][] = [
    ["/a/Hearing.DOCX", "read_docx_text"],
    ["/a/hearing.pdf", "read_pdf_text"],
    ["/a/hearing.txt", "read_text_file"],
    ["/a.b/hearing", "read_text_file"],
  ];
  it.each(readers)("%s is read by %s", async (path, command) => {
    const calls = recordingBridge({ [command]: "text" });
    expect(await readTranscriptTextFile(path)).toBe("text");
    expect(calls.map((c) => c.name)).toEqual([command]);
  });

  it("the activity hint falls back to the first speech start, then to nothing", async () => {
    recordingBridge({ scan_speech_activity: { first_speech_start: 1.5, method: "earshot", activity_intervals: [{ start: 1.5, end: 3, avg_level: 0.4 }] } });
    expect(await loadActivityHint("/a.mp3")).toEqual({ firstSpeechStart: 1.5, activityIntervals: [{ start: 1.5, end: 3, avgLevel: 0.4 }], silencePeriods: [], scanMethod: "earshot" });
    recordingBridge({ detect_first_speech_start: { first_speech_start: 2, scan_duration_sec: 30 } });
    expect(await loadActivityHint("/a.mp3")).toEqual({ firstSpeechStart: 2 });
    recordingBridge({});
    expect(await loadActivityHint("/a.mp3")).toBeNull();
  });
});
