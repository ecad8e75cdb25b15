// Every wrapper sends its command's exact name and argument keys, with integers where the core
// decodes integers and null for absent optional values; with the core's catalogue at hand
// (TAVIK_CATALOGUE_JSON, written by scripts/tiers/10-vitest.sh), every command a wrapper sends
// is checked against it.
import { readFileSync } from "node:fs";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as client from "./index";

type Call = { name: string; args: Record<string, unknown> };
let calls: Call[] = [];

beforeEach(() => {
  // the TRM playback wrapper writes console diagnostics
  vi.spyOn(console, "info").mockImplementation(() => {});
});
afterEach(() => {
  client.setInvokeBridge();
  calls = [];
  vi.restoreAllMocks();
});

function record(reply: unknown = null) {
  client.setInvokeBridge(async (name, args) => {
    calls.push({ name, args });
    return reply;
  });
}

const peaks = { bins: 3, duration: 1.5, min: [-0.1, -0.2, -0.3], max: [0.1, 0.2, 0.3] };

const cases: { wrapper: string; call: () => Promise<unknown>; name: string; args: Record<string, unknown>; reply?: unknown }[] = [
  { wrapper: "getAllZevuzoreduzSummary", call: () => client.getAllZevuzoreduzSummary(), name: "get_all_zevuzoreduz_summary", args: {} },
  { wrapper: "getAllZevuzoreduzSummaryLight", call: () => client.getAllZevuzoreduzSummaryLight(), name: "get_all_zevuzoreduz_summary_light", args: {} },
  // the editor form unless the full row is asked for
  { wrapper: "getTranscript", call: () => client.getTranscript("g1", { force: true }), name: "get_transcript_for_editor", args: { id: "g1" } },
  { wrapper: "getTranscript full", call: () => client.getTranscript("g2", { full: true, force: true }), name: "get_transcript", args: { id: "g2" } },
  { wrapper: "getTranscriptHeavyBlobs", call: () => client.getTranscriptHeavyBlobs("t"), name: "get_transcript_heavy_blobs", args: { id: "t" }, reply: {} },
  { wrapper: "deleteTranscript", call: () => client.deleteTranscript("t"), name: "delete_transcript", args: { id: "t" } },
  { wrapper: "updateZevuzoreduZtatus", call: () => client.updateZevuzoreduZtatus("t", "PROCESSING"), name: "update_transcript_status", args: { id: "t", status: "PROCESSING" } },
  { wrapper: "updateTranscriptError", call: () => client.updateTranscriptError("t", "boom"), name: "update_transcript_error", args: { id: "t", errorMessage: "boom" } },
  // counts are integers: the core refuses 12.5
  { wrapper: "updateTranscriptWordCounts", call: () => client.updateTranscriptWordCounts("t", 12.5, 11.2), name: "update_transcript_word_counts", args: { id: "t", initial: 13, finalCount: 11 } },
  { wrapper: "updateTranscriptMatchPercent", call: () => client.updateTranscriptMatchPercent("t", "250"), name: "update_transcript_match_percent", args: { id: "t", matchPercent: "250" } },
  { wrapper: "updateZevuzoreduZtepResults", call: () => client.updateZevuzoreduZtepResults("t", "[]"), name: "update_transcript_step_results", args: { id: "t", stepResults: "[]" } },
  {
    wrapper: "appendTranscriptUsageEvents",
    call: () => client.appendTranscriptUsageEvents("t", "[]"),
    name: "append_transcript_usage_events",
    args: { id: "t", eventsJson: "[]" },
    reply: { eventCount: 0 },
  },
  { wrapper: "updateTranscriptAudioAnalysis", call: () => client.updateTranscriptAudioAnalysis("t", "{}"), name: "update_transcript_audio_analysis", args: { id: "t", audioAnalysis: "{}" } },
  { wrapper: "updateTranscriptChannelFiles", call: () => client.updateTranscriptChannelFiles("t", "{}"), name: "update_transcript_channel_files", args: { id: "t", channelFiles: "{}" } },
  { wrapper: "updateTranscriptChannelConfig", call: () => client.updateTranscriptChannelConfig("t", "[]"), name: "update_transcript_channel_config", args: { id: "t", channelConfig: "[]" } },
  { wrapper: "updateTranscriptChannelPeaks", call: () => client.updateTranscriptChannelPeaks("t", "{}"), name: "update_transcript_channel_peaks", args: { id: "t", channelPeaksJson: "{}" } },
  { wrapper: "updateTranscriptOvertalkRegions", call: () => client.updateTranscriptOvertalkRegions("t", "[]"), name: "update_transcript_overtalk_regions", args: { id: "t", overtalkRegions: "[]" } },
  { wrapper: "updateTranscriptChannelVolumeData", call: () => client.updateTranscriptChannelVolumeData("t", "[]"), name: "update_transcript_channel_volume_data", args: { id: "t", channelVolumeData: "[]" } },
  { wrapper: "updateTranscriptActivityAnalysis", call: () => client.updateTranscriptActivityAnalysis("t", "{}"), name: "update_transcript_activity_analysis", args: { id: "t", activityAnalysis: "{}" } },
  { wrapper: "getReplicateConfigStatus", call: () => client.getReplicateConfigStatus(), name: "get_replicate_config_status", args: {} },
  { wrapper: "updateTranscriptChunkProgress", call: () => client.updateTranscriptChunkProgress("t", "[]"), name: "update_transcript_chunk_progress", args: { id: "t", chunkProgress: "[]" } },
  { wrapper: "updateTranscriptParagraphs", call: () => client.updateTranscriptParagraphs("t", "[]"), name: "update_transcript_paragraphs", args: { id: "t", paragraphsJson: "[]" } },
  // the object travels as JSON text
  { wrapper: "updateTranscriptCaseMetadata", call: () => client.updateTranscriptCaseMetadata("t", { a: 1 }), name: "update_transcript_case_metadata", args: { id: "t", caseMetadata: '{"a":1}' } },
  {
    wrapper: "updateTranscriptReviewMetadata",
    call: () => client.updateTranscriptReviewMetadata("t", { caseTitle: "R v S", reviewerStatus: "", progressPercent: 40 }),
    name: "update_transcript_review_metadata",
    // only the keys in the patch; an empty value is sent as null (keeps the stored one)
    args: { id: "t", caseTitle: "R v S", reviewerStatus: null, progressPercent: 40 },
  },
  {
    wrapper: "updateTranscriptReviewMetadata",
    call: () => client.updateTranscriptReviewMetadata("t", { scheduledStartAt: "", notesJson: "" }),
    name: "update_transcript_review_metadata",
    // a cleared start stays the empty text, which the store keeps as no start; the JSON fields still send null
    args: { id: "t", scheduledStartAt: "", notesJson: null },
  },
  { wrapper: "updateTranscriptFileUrl", call: () => client.updateTranscriptFileUrl("t", "/a.mp3"), name: "update_transcript_file_url", args: { id: "t", fileUrl: "/a.mp3" } },
  { wrapper: "updateTranscriptDuration", call: () => client.updateTranscriptDuration("t", 12.5), name: "update_transcript_duration", args: { id: "t", duration: 12.5 } },
  // a missing duration comes from the channel files
  { wrapper: "fillMissingTranscriptDuration", call: () => client.fillMissingTranscriptDuration("t", { duration: null, channelFiles: '{"totalDurationSec":12}' }, null), name: "update_transcript_duration", args: { id: "t", duration: 12 } },
  { wrapper: "updateTranscriptData", call: () => client.updateTranscriptData("t", "a b", "[]"), name: "update_transcript_data", args: { id: "t", fullText: "a b", rawJson: "[]", renderedText: null } },
  {
    wrapper: "processAudioFiles",
    call: () => client.processAudioFiles({ files: ["/a.mp3"], metadata: { knownSpeakers: [] } }),
    name: "process_audio_files",
    args: { request: { files: ["/a.mp3"], metadata: { knownSpeakers: [] } } },
  },
  { wrapper: "appendTranscriptTimingEvent", call: () => client.appendTranscriptTimingEvent("t", { kind: "timing.job", value: {} }), name: "append_transcript_timing_event", args: { id: "t", eventJson: '{"kind":"timing.job","value":{}}' } },
  {
    wrapper: "hydrateTranscriptHeavyBlobs",
    call: () => {
      client.setTranscriptRowCache("h", { id: "h" });
      return client.hydrateTranscriptHeavyBlobs("h");
    },
    name: "get_transcript_heavy_blobs",
    args: { id: "h" },
    reply: {},
  },
  { wrapper: "getWaveformPeaks", call: () => client.getWaveformPeaks("w1"), name: "get_waveform_peaks", args: { transcriptId: "w1" } },
  // peak arrays travel as JSON text, the bin count as an integer
  { wrapper: "saveWaveformPeaks", call: () => client.saveWaveformPeaks("t", { ...peaks, bins: 3.0000001 }), name: "save_waveform_peaks", args: { transcriptId: "t", bins: 3, duration: 1.5, peaksMin: "[-0.1,-0.2,-0.3]", peaksMax: "[0.1,0.2,0.3]" } },
  { wrapper: "computeAndSaveWaveformPeaks", call: () => client.computeAndSaveWaveformPeaks("t", "/a.mp3", 4000), name: "compute_and_save_waveform_peaks", args: { transcriptId: "t", filePath: "/a.mp3", maxBins: 4000 }, reply: peaks },
  { wrapper: "enqueueWaveformPeaksForTranscript", call: () => client.enqueueWaveformPeaksForTranscript("t"), name: "enqueue_waveform_peaks_for_transcript", args: { transcriptId: "t", filePath: null } },
  { wrapper: "computeWaveformPeaksForChannel", call: () => client.computeWaveformPeaksForChannel("/a.mp3", 1, 1500.4), name: "compute_waveform_peaks_for_channel", args: { filePath: "/a.mp3", channelIndex: 1, maxBins: 1500 } },
  { wrapper: "computeStitchedWaveformPeaksForMixChunks", call: () => client.computeStitchedWaveformPeaksForMixChunks(["/c0.mp3"], -1), name: "compute_stitched_waveform_peaks_for_mix_chunks", args: { chunkFilePaths: ["/c0.mp3"], channelIndex: -1, binsPerChunk: 500 } },
  { wrapper: "computeAndSaveAllChannelPeaks", call: () => client.computeAndSaveAllChannelPeaks("t", ["/c1.mp3"], 1500), name: "compute_and_save_all_channel_peaks", args: { transcriptId: "t", channelPaths: ["/c1.mp3"], maxBinsPerChannel: 1500 } },
  { wrapper: "checkTrmConcatCompatible", call: () => client.checkTrmConcatCompatible(["/a.trm", "/b.trm"]), name: "check_trm_concat_compatible", args: { filePaths: ["/a.trm", "/b.trm"] } },
  { wrapper: "ffprobeAudio", call: () => client.ffprobeAudio("/a.trm"), name: "ffprobe_audio", args: { filePath: "/a.trm" } },
  { wrapper: "ensureTrmPlaybackAssets", call: () => client.ensureTrmPlaybackAssets("t"), name: "ensure_trm_playback_assets", args: { transcriptId: "t" }, reply: { repaired: false, message: "" } },
  { wrapper: "persistTrmPlaybackForTranscript", call: () => client.persistTrmPlaybackForTranscript("t", "/mix.mp3", ["/c1.mp3"], 60), name: "persist_trm_playback_for_transcript", args: { transcriptId: "t", allMixPath: "/mix.mp3", channelPaths: ["/c1.mp3"], duration: 60 } },
  { wrapper: "getAudioChunks", call: () => client.getAudioChunks("t"), name: "get_audio_chunks", args: { transcriptId: "t" } },
  { wrapper: "saveAudioChunks", call: () => client.saveAudioChunks("t", []), name: "save_audio_chunks", args: { transcriptId: "t", chunks: [] } },
  { wrapper: "detectFirstSpeechStart", call: () => client.detectFirstSpeechStart("/a.mp3"), name: "detect_first_speech_start", args: { filePath: "/a.mp3" }, reply: { first_speech_start: 1, scan_duration_sec: 2 } },
  { wrapper: "scanSpeechActivity", call: () => client.scanSpeechActivity("/a.mp3"), name: "scan_speech_activity", args: { filePath: "/a.mp3", channelIndex: null }, reply: {} },
  { wrapper: "exportChannelWithGain", call: () => client.exportChannelWithGain("/a.trm", 2, 1.5), name: "export_channel_with_gain", args: { filePath: "/a.trm", channelIndex: 2, gain: 1.5 } },
  { wrapper: "remixWithChannelBoosts", call: () => client.remixWithChannelBoosts("/a.trm", [1, 2, 1, 1]), name: "remix_with_channel_boosts", args: { filePath: "/a.trm", boosts: [1, 2, 1, 1] } },
  // whole seconds; no transcript is null
  { wrapper: "segmentAudioFile", call: () => client.segmentAudioFile("/a.mp3", 600.2), name: "segment_audio_file", args: { filePath: "/a.mp3", segmentSeconds: 600, transcriptId: null } },
  { wrapper: "concatenateAudioFiles", call: () => client.concatenateAudioFiles(["/a.mp3", "/b.mp3"]), name: "concatenate_audio_files", args: { filePaths: ["/a.mp3", "/b.mp3"], deleteSources: null, transcriptId: null } },
  { wrapper: "extractAudioSegment", call: () => client.extractAudioSegment("/a.mp3", 1, 2), name: "extract_audio_segment", args: { filePath: "/a.mp3", startSec: 1, endSec: 2, channelIndex: null } },
  { wrapper: "probeForcedAligner", call: () => client.probeForcedAligner(), name: "probe_forced_aligner", args: {} },
  // the channel an integer or null
  { wrapper: "alignWordSpan", call: () => client.alignWordSpan({ audioPath: "/a.mp3", startSec: 1, endSec: 6, wordsJson: '[{"word":"a"}]', channelIndex: 1.2 }), name: "align_word_span", args: { audioPath: "/a.mp3", startSec: 1, endSec: 6, wordsJson: '[{"word":"a"}]', channelIndex: 1 } },
  { wrapper: "alignWordSpanViaJob", call: () => client.alignWordSpanViaJob({ audioPath: "/a.mp3", startSec: 1, endSec: 6, wordsJson: "[]" }), name: "align_word_span_via_job", args: { audioPath: "/a.mp3", startSec: 1, endSec: 6, wordsJson: "[]", channelIndex: null } },
  { wrapper: "computeChannelRmsBins", call: () => client.computeChannelRmsBins("/c0.mp3", 200.2), name: "compute_channel_rms_bins", args: { filePath: "/c0.mp3", maxBins: 200 } },
  // the wait is an integer of milliseconds
  // five keys always: a missing transcript id is null, the bin count an integer
  {
    wrapper: "computeAllStitchedChannelRmsBins",
    call: () => client.computeAllStitchedChannelRmsBins({ channelChunkPaths: [["/c0.mp3"]], channelFallbackPaths: ["/f0.mp3"], maxBins: 199.6, totalDurationSec: 12.5 }),
    name: "compute_all_stitched_channel_rms_bins",
    args: { channelChunkPaths: [["/c0.mp3"]], channelFallbackPaths: ["/f0.mp3"], maxBins: 200, totalDurationSec: 12.5, transcriptId: null },
  },
  // the recording's own files: four keys always, a missing transcript id null
  {
    wrapper: "computeRecordingChannelLevels",
    call: () => client.computeRecordingChannelLevels({ recordingPaths: ["/a.trm", "/b.trm"], maxBins: 431.7, totalDurationSec: 107.9 }),
    name: "compute_recording_channel_levels",
    args: { recordingPaths: ["/a.trm", "/b.trm"], maxBins: 432, totalDurationSec: 107.9, transcriptId: null },
  },
  { wrapper: "startAudioPrepJob", call: () => client.startAudioPrepJob(["/a.m4a", "/b.wav"]), name: "start_audio_prep_job", args: { filePaths: ["/a.m4a", "/b.wav"], transcriptId: null } },
  { wrapper: "getAudioPrepJob", call: () => client.getAudioPrepJob("prep_1"), name: "get_audio_prep_job", args: { jobId: "prep_1" } },
  { wrapper: "waitForJobResult", call: () => client.waitForJobResult("job_1", 600000.4), name: "wait_for_job_result", args: { jobId: "job_1", timeoutMs: 600000 } },
  { wrapper: "cancelJob", call: () => client.cancelJob("job_1"), name: "jobs_cancel", args: { jobId: "job_1" } },
  // always four channels: a blank slot and the missing last one are silent
  { wrapper: "createTrmFromChannelMp3s", call: () => client.createTrmFromChannelMp3s([" /c1.mp3 ", "  ", "/c3.mp3"], "/out.trm"), name: "create_trm_from_channel_mp3s", args: { channelMp3Paths: ["/c1.mp3", null, "/c3.mp3", null], outputPath: "/out.trm" } },
  { wrapper: "selectFiles", call: () => client.selectFiles(), name: "select_files", args: {} },
  { wrapper: "selectDirectory", call: () => client.selectDirectory(), name: "select_directory", args: {} },
  { wrapper: "selectTavikPackage", call: () => client.selectTavikPackage(), name: "select_tavik_package", args: {} },
  { wrapper: "selectTranscriptTextFiles", call: () => client.selectTranscriptTextFiles(), name: "select_transcript_text_files", args: {} },
  { wrapper: "saveOutputPathWithDialog", call: () => client.saveOutputPathWithDialog("combined.trm", "trm"), name: "save_output_path_with_dialog", args: { defaultFileName: "combined.trm", fileExtension: "trm" } },
  { wrapper: "saveTextFileWithDialog", call: () => client.saveTextFileWithDialog("x", "a.txt"), name: "save_text_file_with_dialog", args: { content: "x", defaultFileName: "a.txt", fileExtension: null } },
  { wrapper: "saveDocxFileWithDialog", call: () => client.saveDocxFileWithDialog("x", "a.docx"), name: "save_docx_file_with_dialog", args: { content: "x", defaultFileName: "a.docx" } },
  { wrapper: "readTextFile", call: () => client.readTextFile("/a.txt"), name: "read_text_file", args: { filePath: "/a.txt" } },
  { wrapper: "parseFlsMetadata", call: () => client.parseFlsMetadata("/r/a.fls"), name: "parse_fls_metadata", args: { flsPath: "/r/a.fls" } },
  { wrapper: "writeTextFile", call: () => client.writeTextFile("/a.txt", "x"), name: "write_text_file", args: { filePath: "/a.txt", content: "x" } },
  { wrapper: "readDocxText", call: () => client.readDocxText("/a.docx"), name: "read_docx_text", args: { filePath: "/a.docx" } },
  { wrapper: "readPdfText", call: () => client.readPdfText("/a.pdf"), name: "read_pdf_text", args: { filePath: "/a.pdf" } },
  { wrapper: "getFileSize", call: () => client.getFileSize("/a"), name: "get_file_size", args: { filePath: "/a" } },
  { wrapper: "deleteFile", call: () => client.deleteFile("/a"), name: "delete_file", args: { path: "/a" } },
  { wrapper: "copyFileToUploads", call: () => client.copyFileToUploads("/a.mp3"), name: "copy_file_to_uploads", args: { sourcePath: "/a.mp3" } },
  { wrapper: "openPathInDefaultApp", call: () => client.openPathInDefaultApp("/a.docx"), name: "open_path_in_default_app", args: { path: "/a.docx" } },
  // outside the shell the file is read into an in-memory URL, after asking its size
  { wrapper: "fileToBlobUrl", call: () => client.fileToBlobUrl("/a.mp3"), name: "plugin:fs|stat", args: { path: "/a.mp3" } },
  { wrapper: "getHomeDirectory", call: () => client.getHomeDirectory(), name: "get_home_directory", args: {} },
  { wrapper: "listDirectoryEntries", call: () => client.listDirectoryEntries("/d"), name: "list_directory_entries", args: { dirPath: "/d" }, reply: [] },
  { wrapper: "getSetting", call: () => client.getSetting("explorer.lastDirectory"), name: "get_setting", args: { key: "explorer.lastDirectory" } },
  { wrapper: "getStoreWriteRefusal", call: () => client.getStoreWriteRefusal(), name: "get_store_write_refusal", args: {} },
  { wrapper: "saveSetting", call: () => client.saveSetting("k", "v"), name: "save_setting", args: { key: "k", value: "v" } },
  { wrapper: "getUserSettings", call: () => client.getUserSettings(), name: "get_user_settings", args: {} },
  { wrapper: "updateUserSettings", call: () => client.updateUserSettings({ defaultRecipeId: null } as never), name: "update_user_settings", args: { settings: { defaultRecipeId: null } } },
  { wrapper: "clearLocalDatabase", call: () => client.clearLocalDatabase(), name: "clear_local_database", args: {} },
  // a required flag is never null
  { wrapper: "menuSetItemEnabled", call: () => client.menuSetItemEnabled("file-close-transcript", undefined as unknown as boolean), name: "menu_set_item_enabled", args: { id: "file-close-transcript", enabled: false } },
  { wrapper: "openTranscriptInNewWindow", call: () => client.openTranscriptInNewWindow("t"), name: "open_transcript_in_new_window", args: { transcriptId: "t", title: null } },
  { wrapper: "takePendingTavikOpenPaths", call: () => client.takePendingTavikOpenPaths(), name: "take_pending_tavik_open_paths", args: {} },
  { wrapper: "takePendingTrmOpenPaths", call: () => client.takePendingTrmOpenPaths(), name: "take_pending_trm_open_paths", args: {} },
  { wrapper: "merrowLinkDevice", call: () => client.merrowLinkDevice("Tavik on Linux"), name: "merrow_link_device", args: { deviceName: "Tavik on Linux" } },
  // the core names the device itself when none is given
  { wrapper: "merrowLinkDevice unnamed", call: () => client.merrowLinkDevice(), name: "merrow_link_device", args: { deviceName: null } },
  { wrapper: "merrowPollLink", call: () => client.merrowPollLink("https://example.test/poll/1"), name: "merrow_poll_link", args: { pollUrl: "https://example.test/poll/1" } },
  { wrapper: "merrowStoreApiKey", call: () => client.merrowStoreApiKey("mk_1"), name: "merrow_store_api_key", args: { key: "mk_1" } },
  { wrapper: "merrowGetApiKey", call: () => client.merrowGetApiKey(), name: "merrow_get_api_key", args: {} },
  { wrapper: "merrowClearApiKey", call: () => client.merrowClearApiKey(), name: "merrow_clear_api_key", args: {} },
  { wrapper: "merrowGetStatus", call: () => client.merrowGetStatus(), name: "merrow_get_status", args: {} },
  { wrapper: "merrowGetBilling", call: () => client.merrowGetBilling(), name: "merrow_get_billing", args: {} },
  { wrapper: "merrowOpenBrowser", call: () => client.merrowOpenBrowser("https://example.test/"), name: "merrow_open_browser", args: { url: "https://example.test/" } },
  { wrapper: "merrowGetBaseUrl", call: () => client.merrowGetBaseUrl(), name: "merrow_get_base_url", args: {} },
  { wrapper: "merrowSetBaseUrl", call: () => client.merrowSetBaseUrl("http://127.0.0.1:3000"), name: "merrow_set_base_url", args: { url: "http://127.0.0.1:3000" } },
  { wrapper: "merrowRunInitialSync", call: () => client.merrowRunInitialSync(), name: "merrow_run_initial_sync", args: {} },
  { wrapper: "merrowPushLocalZevuzoreduz", call: () => client.merrowPushLocalZevuzoreduz(), name: "merrow_push_local_zevuzoreduz", args: {} },
  { wrapper: "merrowGetSyncDiagnostics", call: () => client.merrowGetSyncDiagnostics(), name: "merrow_get_sync_diagnostics", args: {} },
  { wrapper: "checkDesktopUpdate", call: () => client.checkDesktopUpdate(), name: "check_desktop_update", args: {} },
  {
    wrapper: "downloadAndApplyDesktopUpdate",
    call: () => client.downloadAndApplyDesktopUpdate("https://example.test/a.deb", "2.4.0", "a.deb"),
    name: "download_and_apply_desktop_update",
    args: { downloadUrl: "https://example.test/a.deb", version: "2.4.0", assetName: "a.deb" },
  },
  { wrapper: "runReplicateLLM", call: () => client.runReplicateLLM("sys", "user"), name: "run_replicate_llm", args: { systemPrompt: "sys", userText: "user", modelVersion: null } },
  { wrapper: "uploadFileToReplicate", call: () => client.uploadFileToReplicate("/a.mp3"), name: "upload_file_to_replicate", args: { filePath: "/a.mp3" } },
  {
    wrapper: "createReplicatePrediction",
    call: () => client.createReplicatePrediction({ audioUrl: "http://f/a", webhookUrl: null, modelVersion: "o/m:v", apiToken: "r8", hfToken: "", prompt: "", caseMetadata: null }),
    name: "create_replicate_prediction",
    // all seven keys; the tokens and the prompt are texts, never null
    args: { audioUrl: "http://f/a", webhookUrl: null, modelVersion: "o/m:v", apiToken: "r8", hfToken: "", prompt: "", caseMetadata: null },
  },
  { wrapper: "getReplicatePrediction", call: () => client.getReplicatePrediction("p1"), name: "get_replicate_prediction", args: { predictionId: "p1" } },
  { wrapper: "listRecipes", call: () => client.listRecipes(), name: "list_recipes", args: {} },
  { wrapper: "listSavedRecipes", call: () => client.listSavedRecipes(), name: "list_saved_recipes", args: {} },
  { wrapper: "getSavedRecipe", call: () => client.getSavedRecipe("r"), name: "get_saved_recipe", args: { id: "r" } },
  { wrapper: "saveSavedRecipe", call: () => client.saveSavedRecipe({ name: "n", description: "d", rowsJson: "[]" }), name: "save_saved_recipe", args: { input: { name: "n", description: "d", rowsJson: "[]" } } },
  { wrapper: "deleteSavedRecipe", call: () => client.deleteSavedRecipe("r"), name: "delete_saved_recipe", args: { id: "r" } },
  { wrapper: "ensureTavikDocument", call: () => client.ensureTavikDocument("t"), name: "ensure_tavik_document", args: { transcriptId: "t" } },
  {
    wrapper: "scheduleTavikDocumentSync",
    call: async () => {
      client.scheduleTavikDocumentSync("t", 0);
      await new Promise((resolve) => setTimeout(resolve, 5));
    },
    name: "schedule_tavik_document_sync",
    args: { transcriptId: "t" },
  },
  { wrapper: "syncTavikDocumentNow", call: () => client.syncTavikDocumentNow("t"), name: "schedule_tavik_document_sync", args: { transcriptId: "t" } },
  { wrapper: "getTavikDocumentPathForTranscript", call: () => client.getTavikDocumentPathForTranscript("t"), name: "get_tavik_document_path_for_transcript", args: { transcriptId: "t" } },
  { wrapper: "ensureTavikPackagePlayback", call: () => client.ensureTavikPackagePlayback("t"), name: "ensure_tavik_package_playback", args: { transcriptId: "t" } },
  { wrapper: "copyTavikDocument", call: () => client.copyTavikDocument("t"), name: "copy_tavik_document", args: { transcriptId: "t" } },
  { wrapper: "openTranscriptFromTavikPackage", call: () => client.openTranscriptFromTavikPackage("/h.tavik"), name: "open_transcript_from_tavik_package", args: { tavikPath: "/h.tavik" } },
  { wrapper: "readTavikDataFileRaw", call: () => client.readTavikDataFileRaw("/a.mp3"), name: "read_tavik_data_file", args: { audioPath: "/a.mp3" } },
  { wrapper: "probeAdjacentTavikData", call: () => client.probeAdjacentTavikData(["/a.mp3"]), name: "probe_adjacent_tavik_data", args: { paths: ["/a.mp3"] } },
  // the core has no ad-hoc step commands yet: a failed ask falls back to the local list
  { wrapper: "listAdHocZevuzoreduZteps", call: () => client.listAdHocZevuzoreduZteps("t"), name: "get_adhoc_steps", args: { transcriptId: "t" } },
  { wrapper: "isNotificationPermissionGranted", call: () => client.isNotificationPermissionGranted(), name: "plugin:notification|is_permission_granted", args: {} },
  { wrapper: "requestNotificationPermission", call: () => client.requestNotificationPermission(), name: "plugin:notification|request_permission", args: {} },
  { wrapper: "sendNotification", call: () => client.sendNotification({ title: "Peaks ready", body: "done" }), name: "plugin:notification|notify", args: { title: "Peaks ready", body: "done" } },
  {
    wrapper: "appendPerfEvents",
    call: () => client.appendPerfEvents([{ kind: "timing.span", value: { name: "ipc.get_setting", durationMs: 1.5 } }]),
    name: "append_perf_events",
    args: { events: [{ kind: "timing.span", value: { name: "ipc.get_setting", durationMs: 1.5 } }] },
  },
  { wrapper: "getTranscriptPerfLogPath", call: () => client.getTranscriptPerfLogPath("t"), name: "get_transcript_perf_log_path", args: { transcriptId: "t" } },
  { wrapper: "getGoldenLaunchConfig", call: () => client.getGoldenLaunchConfig(), name: "get_golden_launch_config", args: {} },
];

describe("wrappers", () => {
  it.each(cases)("$wrapper", async ({ call, name, args, reply }) => {
    record(reply);
    await call();
    expect(calls[0]).toEqual({ name, args });
  });
});

/** Wrappers that send more than one command; their calls are checked in the cases below. */
const multiCommandWrappers: { wrapper: string; call: () => Promise<unknown>; reply?: unknown }[] = [
  { wrapper: "revealTavikDocument", call: () => client.revealTavikDocument("t"), reply: "/docs/h.tavik" },
  { wrapper: "createAdHocZevuzoreduZtep", call: () => client.createAdHocZevuzoreduZtep("t", { title: "Check", description: "d" }) },
];

describe("wrappers without a single command", () => {
  it("probeAdjacentTavikData with no paths asks nothing", async () => {
    record();
    expect(await client.probeAdjacentTavikData([])).toBeNull();
    expect(calls).toEqual([]);
  });

  it("revealTavikDocument opens the bound path, and says so when there is none", async () => {
    record("/docs/h.tavik");
    await client.revealTavikDocument("t");
    expect(calls.map((c) => c.name)).toEqual(["get_tavik_document_path_for_transcript", "open_path_in_default_app"]);
    expect(calls[1].args).toEqual({ path: "/docs/h.tavik" });
    record(null);
    await expect(client.revealTavikDocument("t")).rejects.toThrow("No .tavik document path for this transcript");
  });

  it("createAdHocZevuzoreduZtep reads the list, then writes it back with the new step", async () => {
    record();
    const step = await client.createAdHocZevuzoreduZtep("t", { title: "Check", description: "d" });
    expect(calls.map((c) => c.name)).toEqual(["get_adhoc_steps", "update_adhoc_steps"]);
    expect(calls[1].args).toEqual({ transcriptId: "t", stepsJson: JSON.stringify([step]) });
  });

  it("reply keys in snake case come back in camel case", async () => {
    record([{ name: "a", path: "/d/a", is_dir: false, size_bytes: 3, extension: "mp3" }]);
    expect(await client.listDirectoryEntries("/d")).toEqual([
      { name: "a", path: "/d/a", isDir: false, sizeBytes: 3, modifiedMs: null, extension: "mp3" },
    ]);
    record({ activity_intervals: [{ start: 0, end: 1, avg_level: 0.5 }], speech_segments: [{ start: 1, end: 2, confidence: 0.9, probability: 0.8 }] });
    expect(await client.scanSpeechActivity("/a.mp3", 2)).toEqual({
      speechSegments: [{ start: 1, end: 2, confidence: 0.9 }],
      silencePeriods: [],
      activityIntervals: [{ start: 0, end: 1, avgLevel: 0.5 }],
      firstSpeechStart: 0,
      durationSec: 0,
      method: "unknown",
    });
  });

  const recipeIds: { text: string | null; id: string | null }[] = [
    { text: "saved:abc", id: "abc" },
    // a built-in recipe id is no saved recipe
    { text: "standard-transcription", id: null },
    { text: null, id: null },
  ];
  it.each(recipeIds)("saved recipe id of $text", ({ text, id }) => {
    expect(client.parseSavedRecipeSettingsId(text)).toBe(id);
  });
});

// The core's commands as tavik-invoke --catalogue prints them.
interface CatalogueArg {
  key: string;
  type: string;
  detail?: string;
}
interface CatalogueCommand {
  name: string;
  mode: string;
  args: CatalogueArg[];
}

// Commands a wrapper may send although the core does not know them: the wrapper then falls back
// to local storage. Once the core has them they are checked like every other.
const ANSWERED_LOCALLY_WITHOUT_THE_CORE = new Set(["get_adhoc_steps", "update_adhoc_steps"]);

/** What is wrong with one call against the catalogue; empty when nothing is. */
function catalogueProblems(catalogue: Map<string, CatalogueCommand>, call: Call): string[] {
  // the shell's own plug-ins answer these, not the core
  if (call.name.startsWith("plugin:")) return [];
  const command = catalogue.get(call.name);
  if (!command) return ANSWERED_LOCALLY_WITHOUT_THE_CORE.has(call.name) ? [] : [`${call.name}: no such command`];
  // the core fills managed state and the application handle itself
  const sent = command.args.filter((a) => a.type !== "State" && a.type !== "App");
  const known = new Set(sent.map((a) => a.key));
  const keys = Object.keys(call.args);
  return [
    ...keys.filter((k) => !known.has(k)).map((k) => `${call.name}: unknown argument "${k}"`),
    ...sent.filter((a) => !a.type.startsWith("Opt") && !keys.includes(a.key)).map((a) => `${call.name}: missing argument "${a.key}"`),
  ];
}

const cataloguePath = process.env.TAVIK_CATALOGUE_JSON;

describe.skipIf(!cataloguePath)(
  cataloguePath ? "against the core's catalogue" : "against the core's catalogue (skipped: TAVIK_CATALOGUE_JSON is unset; scripts/tiers/10-vitest.sh sets it)",
  () => {
    const catalogue = new Map<string, CatalogueCommand>();
    beforeEach(() => {
      if (catalogue.size > 0) return;
      for (const command of JSON.parse(readFileSync(cataloguePath as string, "utf8")) as CatalogueCommand[]) {
        catalogue.set(command.name, command);
      }
    });

    it.each([...cases, ...multiCommandWrappers])("$wrapper", async ({ call, reply }) => {
      record(reply);
      await call().catch(() => {});
      expect(calls.length).toBeGreaterThan(0);
      expect(calls.flatMap((c) => catalogueProblems(catalogue, c))).toEqual([]);
    });
  },
);
