// The command catalogue: each command's name, where it runs, its arguments and what of the store it
// reads or changes.
//
// A command sent after another on the same bridge sees its effects. A read (`reads`) waits for the
// ordered writes (`writes`) sent before it that touch what it reads: the same row when both name
// one by its key argument (a setting's key, a transcript's id), any row of the table when either
// does not. Such a read runs once those writes have finished, off the main thread whatever its
// mode; with none of them pending it runs as its mode says. So a setting saved and read back, a row
// updated and then loaded, a list asked for after a status change, all answer the new value. Other
// writers (the tasks that import, cut or analyse, and the keyring) promise their effects when they
// reply, not before.
//
// The first inline read of a table in a process runs on the lane as well: it may have to make the
// table, or the database, under the write lock, which another process may hold for seconds.
//
// No command that touches a user's folder (a stat, a read, a write beside a recording) runs inline:
// a network share that stops answering would hold the window with it.
#include "commands/catalogue.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace commands {
namespace {
using T = ArgType;
using enum Mode;
// What a document or package is made of: the row, its chunks and its peaks.
constexpr unsigned kDocument = Transcripts | AudioChunks | WaveformPeaks;

// app, manager and gate are constants because each has the same key and kind wherever it is used,
// while the functions below build entries whose key differs from list to list. The value is copied
// into each array that names it, so a change here reaches all of those lists at once.
constexpr ArgSpec app{"app", T::App};
// For a State entry the third field names the type as text. The compiler does not compare that
// text with any class, so a misspelling or a renamed class still builds.
constexpr ArgSpec manager{"manager", T::State, "JobManager"};
// split_audio_channels takes gate where split_audio_channels_via_job takes manager. That is why
// the two need separate lists, a_split and a_split_job, although their other arguments agree in
// key, kind and order.
constexpr ArgSpec gate{"gate", T::State, "FfmpegGate"};
// A required string. This helper and those after it run at compile time, because their results
// initialise constexpr arrays. The lists pass string literals as keys, whose storage lasts as long
// as the program; a key built at run time would not compile there.
constexpr ArgSpec s(const char* k) { return {k, T::Str}; }
// The optional counterpart of s. Whether an argument may be left out belongs to the list, not to
// the key: transcriptId is required in a_transcript_id but optional in a_split, so look at the
// list in question before relying on it.
constexpr ArgSpec os(const char* k) { return {k, T::OptStr}; }
// A required double, used for times in seconds such as startSec and endSec, and for gain. No range
// is recorded in the entry, so an order such as startSec before endSec is not expressed by the
// catalogue.
constexpr ArgSpec f64(const char* k) { return {k, T::F64}; }
// An optional double. In a_usage_ledger the three cost totals use it, so one of them can be
// absent, which is different from being sent as 0.
constexpr ArgSpec of64(const char* k) { return {k, T::OptF64}; }
// A required 64-bit integer, for the two word counts and for the number of bins in a_save_peaks.
// Keep the width in step with the code that receives the value: the kind is what the entry says
// about its size.
constexpr ArgSpec i64(const char* k) { return {k, T::I64}; }
// An optional 64-bit integer, used for bin limits such as maxBins. The entry holds no default, so
// the value used when the argument is absent has to come from outside this table.
constexpr ArgSpec oi64(const char* k) { return {k, T::OptI64}; }
// A required 32-bit integer. channelIndex uses it where a channel must be named, as in
// a_export_gain; being signed, the kind alone does not rule out a negative index.
constexpr ArgSpec i32(const char* k) { return {k, T::I32}; }
// An optional 32-bit integer. channelIndex has this kind in a_extract, a_align, a_align_job and
// a_scan, so those commands can be called without naming a channel, unlike
// export_channel_with_gain.
constexpr ArgSpec oi32(const char* k) { return {k, T::OptI32}; }
// An optional unsigned 32-bit integer, used for segmentSeconds. The kind has no negative values,
// but it does include 0, and nothing in the entry excludes that.
constexpr ArgSpec ou32(const char* k) { return {k, T::OptU32}; }
// An optional unsigned 64-bit integer, used for timeoutMs in a_wait_job. Leaving it out and
// sending 0 are two different inputs, and the entry keeps them apart.
constexpr ArgSpec ou64(const char* k) { return {k, T::OptU64}; }
// A required flag. a_menu_enabled uses it because the call has to say which of the two states is
// wanted; an absent value would have no clear meaning there.
constexpr ArgSpec b(const char* k) { return {k, T::Bool}; }
// An optional flag, for switches such as withoutWords, deleteSources and skipPersist. It has three
// possible inputs, true, false and absent, and the entry does not say which of the first two
// absence stands for.
constexpr ArgSpec ob(const char* k) { return {k, T::OptBool}; }
// A required list of strings. Being required concerns the list itself: the entry sets no minimum
// length, so an empty list is not ruled out here.
constexpr ArgSpec sl(const char* k) { return {k, T::StrList}; }
// An optional list of strings: the list as a whole may be absent. The OptStrElemList kind in
// a_create_trm is separate from this one and is written out in braces, so do not swap one for the
// other.
constexpr ArgSpec osl(const char* k) { return {k, T::OptStrList}; }
// A required list whose elements are themselves lists of strings. a_all_rms uses it for
// channelChunkPaths, next to the flat list channelFallbackPaths.
constexpr ArgSpec sll(const char* k) { return {k, T::StrListList}; }
// The optional form of sll, used by a_golden_ffmpeg. That list takes a cmd together with arguments
// of several different operations, so channelChunkPaths, which a_all_rms requires, has to be
// optional there.
constexpr ArgSpec osll(const char* k) { return {k, T::OptStrListList}; }
// An object argument, with its record type named as text in r. For example, rec("settings",
// "UserSettings") gives the key settings, the kind Record and the type name UserSettings. A list
// of records uses the separate kind RecordList, as a_save_chunks does in braces.
constexpr ArgSpec rec(const char* k, const char* r) { return {k, T::Record, r}; }
// A State entry for types used too rarely to have a constant above. The key does not identify the
// state: a_pending_tavik, a_pending_trm and a_menu_enabled all use the key state, and the type
// name alone tells them apart.
constexpr ArgSpec st(const char* k, const char* type) { return {k, T::State, type}; }

// Argument lists, in decoding order.
#define ARGS(name, ...) constexpr ArgSpec name[] = {__VA_ARGS__};
// ARGS turns each line into a constexpr array at namespace scope, so the catalogue can refer to it
// for the life of the program. Commas inside a braced entry, as in the events one here, split the
// macro's arguments, but __VA_ARGS__ puts them back together. The order of entries matters, so add
// or move one only together with the code that takes the arguments. A command without arguments
// uses none, since an array cannot have zero elements.
ARGS(a_events, {"events", T::JsonList}, st("perfLog", "PerfLog"))
ARGS(a_timing, st("timingLog", "TimingLog"), s("id"), s("eventJson"))
ARGS(a_usage_trace, s("line"), os("transcriptId"))
ARGS(a_transcript_id, s("transcriptId"))
ARGS(a_key, s("key"))
ARGS(a_key_value, s("key"), s("value"))
ARGS(a_settings, rec("settings", "UserSettings"))
ARGS(a_save_chunks, s("transcriptId"), {"chunks", T::RecordList, "AudioChunkInsert"})
ARGS(a_id, s("id"))
ARGS(a_editor_row, s("id"), ob("withoutWords"))
ARGS(a_status, s("id"), s("status"))
ARGS(a_error, s("id"), s("errorMessage"))
ARGS(a_duration, s("id"), f64("duration"))
ARGS(a_file_url, s("id"), s("fileUrl"))
ARGS(a_word_counts, s("id"), i64("initial"), i64("finalCount"))
ARGS(a_match_percent, s("id"), s("matchPercent"))
ARGS(a_compare_text, s("id"), s("compareText"))
ARGS(a_step_results, s("id"), s("stepResults"))
ARGS(a_channel_files, s("id"), s("channelFiles"))
ARGS(a_audio_analysis, s("id"), s("audioAnalysis"))
ARGS(a_chunk_progress, s("id"), s("chunkProgress"))
ARGS(a_paragraphs, s("id"), s("paragraphsJson"))
ARGS(a_case_metadata, s("id"), s("caseMetadata"))
ARGS(a_channel_peaks, s("id"), s("channelPeaksJson"))
ARGS(a_channel_config, s("id"), s("channelConfig"))
ARGS(a_activity, s("id"), s("activityAnalysis"))
ARGS(a_overtalk, s("id"), s("overtalkRegions"))
ARGS(a_volume, s("id"), s("channelVolumeData"))
ARGS(a_usage_ledger, s("id"), s("usageEvents"), of64("totalAiCostUsd"), oi32("totalInputTokens"),
     oi32("totalOutputTokens"), os("lastAiUsageAt"), of64("totalAsrCostUsd"), of64("totalLlmCostUsd"),
     os("costByStageJson"))
ARGS(a_usage_append, s("id"), s("eventsJson"))
ARGS(a_review, s("id"), os("caseTitle"), os("scheduledStartAt"), os("reviewerStatus"), of64("progressPercent"),
     os("notesJson"), os("selectionHistoryJson"), os("checkpointsJson"), os("editHistoryJson"))
ARGS(a_transcript_data, s("id"), s("fullText"), s("rawJson"), os("renderedText"))
ARGS(a_process_audio, app, rec("request", "AudioProcessingRequest"))
// Jobs and ffprobe
ARGS(a_jobs_status, manager, s("transcriptId"))
ARGS(a_job_id, manager, s("jobId"))
ARGS(a_wait_job, manager, s("jobId"), ou64("timeoutMs"))
ARGS(a_start_prep, app, sl("filePaths"), os("transcriptId"))
ARGS(a_file_path, s("filePath"))
ARGS(a_concat_trm_job, app, manager, sl("filePaths"), os("transcriptId"))
ARGS(a_concat_audio_job, app, manager, sl("filePaths"), ob("deleteSources"), os("transcriptId"))
ARGS(a_segment_job, app, manager, s("filePath"), ou32("segmentSeconds"), os("transcriptId"))
ARGS(a_align_job, app, manager, s("audioPath"), f64("startSec"), f64("endSec"), s("wordsJson"), oi32("channelIndex"))
ARGS(a_split_job, app, manager, s("filePath"), os("transcriptId"), ob("skipPersist"))
// Audio operations
ARGS(a_split, app, gate, s("filePath"), os("transcriptId"), ob("skipPersist"))
ARGS(a_concat_trm, gate, sl("filePaths"), os("transcriptId"))
ARGS(a_concat_audio, gate, sl("filePaths"), ob("deleteSources"), os("transcriptId"))
ARGS(a_convert, gate, s("filePath"), os("transcriptId"))
ARGS(a_segment, gate, s("filePath"), ou32("segmentSeconds"), os("transcriptId"))
ARGS(a_extract, s("filePath"), f64("startSec"), f64("endSec"), oi32("channelIndex"))
ARGS(a_align, s("audioPath"), f64("startSec"), f64("endSec"), s("wordsJson"), oi32("channelIndex"))
ARGS(a_export_gain, s("filePath"), i32("channelIndex"), f64("gain"))
ARGS(a_remix, s("filePath"), {"boosts", T::F64List})
ARGS(a_create_trm, gate, {"channelMp3Paths", T::OptStrElemList}, s("outputPath"))
ARGS(a_file_paths, sl("filePaths"))
ARGS(a_persist_playback, app, s("transcriptId"), s("allMixPath"), sl("channelPaths"), f64("duration"))
ARGS(a_app_transcript, app, s("transcriptId"))
ARGS(a_dir_path, s("dirPath"))
// Analysis
ARGS(a_save_peaks, s("transcriptId"), i64("bins"), f64("duration"), s("peaksMin"), s("peaksMax"))
ARGS(a_channel_peaks_cmd, s("filePath"), i32("channelIndex"), oi64("maxBins"))
ARGS(a_stitched_peaks, sl("chunkFilePaths"), i32("channelIndex"), oi64("binsPerChunk"))
ARGS(a_compute_save_peaks, app, s("transcriptId"), s("filePath"), oi64("maxBins"))
ARGS(a_enqueue_peaks, app, s("transcriptId"), os("filePath"))
ARGS(a_all_channel_peaks, s("transcriptId"), sl("channelPaths"), oi64("maxBinsPerChannel"))
ARGS(a_rms, gate, s("filePath"), oi64("maxBins"))
ARGS(a_stitched_rms, gate, sl("chunkFilePaths"), oi64("maxBins"), of64("totalDurationSec"), os("fallbackFilePath"))
ARGS(a_all_rms, gate, sll("channelChunkPaths"), sl("channelFallbackPaths"), oi64("maxBins"), of64("totalDurationSec"),
     os("transcriptId"))
ARGS(a_recording_levels, sl("recordingPaths"), oi64("maxBins"), of64("totalDurationSec"), os("transcriptId"))
ARGS(a_scan, gate, s("filePath"), oi32("channelIndex"))
ARGS(a_gate_file, gate, s("filePath"))
ARGS(a_golden_ffmpeg, app, gate, s("cmd"), os("filePath"), osl("filePaths"), os("transcriptId"), ob("skipPersist"),
     ou32("segmentSeconds"), ob("deleteSources"), ob("forceSync"), osll("channelChunkPaths"),
     osl("channelFallbackPaths"), oi64("maxBins"), of64("totalDurationSec"))
// Desktop
ARGS(a_path, s("path"))
ARGS(a_write_text, s("filePath"), s("content"))
ARGS(a_pending_tavik, st("state", "PendingOpenTavikPaths"))
ARGS(a_pending_trm, st("state", "PendingOpenTrmPaths"))
ARGS(a_menu_enabled, st("state", "MenuHandles"), s("id"), b("enabled"))
ARGS(a_save_output, s("defaultFileName"), os("fileExtension"), os("defaultDirectory"))
ARGS(a_save_text, s("content"), s("defaultFileName"), os("fileExtension"), os("defaultDirectory"))
ARGS(a_save_docx, s("content"), s("defaultFileName"), os("defaultDirectory"))
ARGS(a_source_path, s("sourcePath"))
ARGS(a_new_window, app, s("transcriptId"), os("title"))
ARGS(a_fls, s("flsPath"))
// Pipeline
ARGS(a_create_prediction, s("audioUrl"), os("webhookUrl"), s("modelVersion"), s("apiToken"), s("hfToken"),
     s("prompt"), os("caseMetadata"))
ARGS(a_prediction_id, s("predictionId"))
ARGS(a_llm, s("systemPrompt"), s("userText"), os("modelVersion"))
ARGS(a_recipe_id, s("recipeId"))
ARGS(a_execute_recipe, rec("request", "RecipeExecutionRequest"))
ARGS(a_save_recipe, rec("input", "SaveSavedRecipeInput"))
// Package
ARGS(a_tavik_path, app, s("tavikPath"))
ARGS(a_audio_path, s("audioPath"))
ARGS(a_write_data, s("audioPath"), s("jsonContent"))
ARGS(a_paths, sl("paths"))
// Online
ARGS(a_url, s("url"))
ARGS(a_device, os("deviceName"))
ARGS(a_poll_url, s("pollUrl"))
ARGS(a_download, app, s("downloadUrl"), s("version"), s("assetName"))
ARGS(a_apply, app, s("installerPath"))
#undef ARGS

constexpr std::span<const ArgSpec> none{};

// A row gives name, mode, argument list and, where it applies, store access. The key in reads or
// writes must be one of that row's own arguments. Keys may differ between commands and still mean
// the same row: delete_transcript names id and get_audio_chunks names transcriptId, both holding a
// transcript's id. save_saved_recipe carries its id, if any, inside a record, so it names no key
// and get_saved_recipe waits for it whichever recipe is asked for. Keep names unique, because
// lookup returns a single row.
const CommandSpec kCatalogue[] = {
    // Core diagnostics
    {"probe_speech_vad", Inline, none},
    {"append_perf_events", Inline, a_events},
    {"append_transcript_timing_event", Ordered, a_timing},
    {"append_usage_trace_log", Inline, a_usage_trace},
    {"get_transcript_perf_log_path", Inline, a_transcript_id},
    // Settings, chunks, database
    {"get_setting", Inline, a_key, reads(Settings, "key")},
    {"save_setting", Ordered, a_key_value, writes(Settings, "key")},
    {"get_store_write_refusal", Inline, none},
    {"get_user_settings", Blocking, none, reads(UserSettings)},
    {"update_user_settings", Blocking, a_settings},
    {"get_audio_chunks", Blocking, a_transcript_id, reads(AudioChunks, "transcriptId")},
    {"save_audio_chunks", Ordered, a_save_chunks, writes(AudioChunks, "transcriptId")},
    {"delete_transcript", Ordered, a_id, writes(Transcripts | AudioChunks | WaveformPeaks, "id")},
    {"clear_local_database", Blocking, none},
    // Transcript field updates
    {"update_transcript_status", Ordered, a_status, writes(Transcripts, "id")},
    {"update_transcript_error", Ordered, a_error, writes(Transcripts, "id")},
    {"update_transcript_duration", Ordered, a_duration, writes(Transcripts, "id")},
    {"update_transcript_file_url", Ordered, a_file_url, writes(Transcripts, "id")},
    {"update_transcript_word_counts", Ordered, a_word_counts, writes(Transcripts, "id")},
    {"update_transcript_match_percent", Ordered, a_match_percent, writes(Transcripts, "id")},
    {"update_transcript_compare_text", Ordered, a_compare_text, writes(Transcripts, "id")},
    {"update_transcript_step_results", Ordered, a_step_results, writes(Transcripts, "id")},
    {"update_transcript_channel_files", Ordered, a_channel_files, writes(Transcripts, "id")},
    {"update_transcript_audio_analysis", Ordered, a_audio_analysis, writes(Transcripts, "id")},
    {"update_transcript_chunk_progress", Ordered, a_chunk_progress, writes(Transcripts, "id")},
    {"update_transcript_paragraphs", Ordered, a_paragraphs, writes(Transcripts, "id")},
    {"update_transcript_case_metadata", Ordered, a_case_metadata, writes(Transcripts, "id")},
    {"update_transcript_channel_peaks", Ordered, a_channel_peaks, writes(Transcripts, "id")},
    {"update_transcript_channel_config", Ordered, a_channel_config, writes(Transcripts, "id")},
    {"update_transcript_activity_analysis", Ordered, a_activity, writes(Transcripts, "id")},
    {"update_transcript_overtalk_regions", Ordered, a_overtalk, writes(Transcripts, "id")},
    {"update_transcript_channel_volume_data", Ordered, a_volume, writes(Transcripts, "id")},
    {"update_transcript_usage_ledger", Ordered, a_usage_ledger, writes(Transcripts, "id")},
    {"append_transcript_usage_events", Blocking, a_usage_append},
    {"update_transcript_review_metadata", Ordered, a_review, writes(Transcripts, "id")},
    // Transcript reads, text, intake
    {"get_transcript", Blocking, a_id, reads(Transcripts, "id")},
    {"get_transcript_for_editor", Blocking, a_editor_row, reads(Transcripts, "id")},
    {"get_transcript_heavy_blobs", Blocking, a_id, reads(Transcripts, "id")},
    {"get_all_zevuzoreduz", Blocking, none, reads(Transcripts)},
    {"get_all_zevuzoreduz_summary", Blocking, none, reads(Transcripts)},
    {"get_all_zevuzoreduz_summary_light", Blocking, none, reads(Transcripts)},
    {"update_transcript_data", Async, a_transcript_data},
    {"process_audio_files", Async, a_process_audio},
    // Jobs and ffprobe
    {"jobs_status", Inline, a_jobs_status},
    {"jobs_cancel", Inline, a_job_id},
    {"get_audio_prep_job", Inline, a_job_id},
    {"wait_for_job_result", Async, a_wait_job},
    {"start_audio_prep_job", Async, a_start_prep},
    {"ffprobe_audio", Async, a_file_path},
    {"concatenate_trm_files_via_job", Async, a_concat_trm_job},
    {"concatenate_audio_files_via_job", Async, a_concat_audio_job},
    {"segment_audio_file_via_job", Async, a_segment_job},
    {"align_word_span_via_job", Async, a_align_job},
    {"split_audio_channels_via_job", Async, a_split_job},
    // Audio operations
    {"split_audio_channels", Async, a_split},
    {"concatenate_trm_files", Async, a_concat_trm},
    {"concatenate_audio_files", Async, a_concat_audio},
    {"convert_trm_to_mp3", Async, a_convert},
    {"convert_m4a_to_mp3", Async, a_convert},
    {"segment_audio_file", Async, a_segment},
    {"extract_audio_segment", Async, a_extract},
    {"align_word_span", Async, a_align},
    {"export_channel_with_gain", Async, a_export_gain},
    {"remix_with_channel_boosts", Async, a_remix},
    {"create_trm_from_channel_mp3s", Async, a_create_trm},
    {"check_trm_concat_compatible", Async, a_file_paths},
    {"persist_trm_playback_for_transcript", Async, a_persist_playback},
    {"ensure_trm_playback_assets", Async, a_app_transcript},
    {"list_trm_files_in_directory", Blocking, a_dir_path},
    {"probe_forced_aligner", Blocking, none},
    // Analysis
    {"get_waveform_peaks", Inline, a_transcript_id, reads(WaveformPeaks, "transcriptId")},
    {"save_waveform_peaks", Ordered, a_save_peaks, writes(WaveformPeaks, "transcriptId")},
    {"compute_waveform_peaks_for_channel", Blocking, a_channel_peaks_cmd},
    {"compute_stitched_waveform_peaks_for_mix_chunks", Blocking, a_stitched_peaks},
    {"compute_and_save_waveform_peaks", Blocking, a_compute_save_peaks},
    {"enqueue_waveform_peaks_for_transcript", Async, a_enqueue_peaks},
    {"compute_and_save_all_channel_peaks", Blocking, a_all_channel_peaks},
    {"compute_channel_rms_bins", Async, a_rms},
    {"compute_stitched_channel_rms_bins", Async, a_stitched_rms},
    {"compute_all_stitched_channel_rms_bins", Async, a_all_rms},
    {"compute_recording_channel_levels", Async, a_recording_levels},
    {"scan_speech_activity", Async, a_scan},
    {"detect_first_speech_start", Async, a_gate_file},
    // Golden run
    {"get_golden_launch_config", Inline, none},
    {"golden_recipe_ffmpeg", Async, a_golden_ffmpeg},
    // Desktop integration and side formats
    {"delete_file", Blocking, a_path},
    {"get_file_size", Blocking, a_file_path},
    {"read_text_file", Blocking, a_file_path},
    {"write_text_file", Blocking, a_write_text},
    {"get_home_directory", Inline, none},
    {"list_directory_entries", Blocking, a_dir_path},
    {"take_pending_tavik_open_paths", Inline, a_pending_tavik},
    {"take_pending_trm_open_paths", Inline, a_pending_trm},
    {"read_pdf_text", Blocking, a_file_path},
    {"read_docx_text", Blocking, a_file_path},
    {"get_media_server_secret", Inline, none},
    {"menu_set_item_enabled", Inline, a_menu_enabled},
    {"select_files", Async, none},
    {"select_transcript_text_files", Async, none},
    {"select_tavik_package", Async, none},
    {"select_directory", Async, none},
    {"save_output_path_with_dialog", Async, a_save_output},
    {"save_text_file_with_dialog", Async, a_save_text},
    {"save_docx_file_with_dialog", Async, a_save_docx},
    {"open_path_in_default_app", Async, a_path},
    {"copy_file_to_uploads", Async, a_source_path},
    {"open_transcript_in_new_window", Async, a_new_window},
    {"parse_fls_metadata", Async, a_fls},
    // Pipeline and recipes
    {"create_replicate_prediction", Async, a_create_prediction},
    {"get_replicate_prediction", Async, a_prediction_id},
    {"upload_file_to_replicate", Blocking, a_file_path},
    {"run_replicate_llm", Async, a_llm},
    {"get_replicate_config_status", Blocking, none},
    {"list_recipes", Async, none},
    {"get_recipe", Async, a_recipe_id},
    {"execute_recipe", Async, a_execute_recipe, reads(Transcripts | SavedRecipes)},
    {"get_saved_recipe", Inline, a_id, reads(SavedRecipes, "id")},
    {"list_saved_recipes", Inline, none, reads(SavedRecipes)},
    {"save_saved_recipe", Ordered, a_save_recipe, writes(SavedRecipes)},
    {"delete_saved_recipe", Ordered, a_id, writes(SavedRecipes, "id")},
    // Package and live document
    {"open_transcript_from_tavik_package", Async, a_tavik_path},
    {"ensure_tavik_document", Blocking, a_app_transcript, reads(kDocument, "transcriptId")},
    {"schedule_tavik_document_sync", Async, a_app_transcript, reads(kDocument, "transcriptId")},
    {"sync_tavik_document", Blocking, a_transcript_id, reads(kDocument, "transcriptId")},
    {"copy_tavik_document", Async, a_transcript_id, reads(kDocument, "transcriptId")},
    {"export_transcript_to_tavik_package", Async, a_transcript_id, reads(kDocument, "transcriptId")},
    {"get_tavik_document_path_for_transcript", Blocking, a_transcript_id, reads(Transcripts, "transcriptId")},
    {"ensure_tavik_package_playback", Blocking, a_transcript_id, reads(Transcripts, "transcriptId")},
    {"read_tavik_data_file", Blocking, a_audio_path},
    {"write_tavik_data_file", Blocking, a_write_data},
    {"get_tavik_data_path_for_audio", Inline, a_audio_path},
    {"probe_adjacent_tavik_data", Blocking, a_paths},
    // Online services and updates
    {"merrow_get_base_url", Inline, none, reads(UserSettings)},
    {"merrow_set_base_url", Ordered, a_url, writes(UserSettings)},
    {"merrow_get_api_key", Blocking, none},
    {"merrow_store_api_key", Blocking, a_key},
    {"merrow_clear_api_key", Blocking, none},
    {"merrow_open_browser", Inline, a_url},
    {"merrow_get_sync_diagnostics", Blocking, none, reads(Settings | UserSettings | Transcripts)},
    {"merrow_get_status", Async, none, reads(UserSettings)},
    {"merrow_get_billing", Async, none, reads(UserSettings)},
    {"merrow_run_initial_sync", Async, none, reads(Settings | UserSettings | Transcripts)},
    {"merrow_link_device", Async, a_device, reads(UserSettings)},
    {"merrow_poll_link", Async, a_poll_url, reads(UserSettings)},
    {"merrow_push_local_zevuzoreduz", Async, none, reads(UserSettings | Transcripts)},
    {"check_desktop_update", Async, none},
    {"download_desktop_update", Async, a_download},
    {"apply_desktop_update", Async, a_apply},
    {"download_and_apply_desktop_update", Async, a_download},
};

// Sorted view for exact-name lookup.
const std::vector<const CommandSpec*>& sorted_index() {
    // The index is built by the first lookup and kept. Initialisation of a function-local static
    // is thread-safe in C++, so simultaneous first calls build it once, and later calls just read
    // it without a lock.
    static const std::vector<const CommandSpec*> idx = [] {
        // The index holds pointers, so sorting leaves kCatalogue itself in its grouped order,
        // which is the order command_catalogue hands out.
        std::vector<const CommandSpec*> v;
        // The reference is essential: with a plain auto, push_back would store the address of the
        // loop's temporary copy, which is gone after each step. The pointers stay valid because
        // kCatalogue is static and does not change.
        for (const auto& c : kCatalogue) v.push_back(&c);
        // Wrapping one side in string_view makes the comparison go by characters, with a shorter
        // name before a longer one that starts with it: get_transcript comes before
        // get_transcript_for_editor. find_command searches with the same ordering, so change both
        // together or its binary search will miss names that exist.
        std::sort(v.begin(), v.end(),
                  [](const CommandSpec* a, const CommandSpec* b) { return std::string_view(a->name) < b->name; });
        return v;
    }();
    // Returned by reference to the static vector, so a lookup copies nothing and the reference
    // does not expire while the program runs.
    return idx;
}
}  // namespace

// The file commands, the audio operations with their job twins, ffprobe and the analysis commands.
constexpr std::string_view kAbsolutePathCommands[] = {
    "delete_file", "get_file_size", "read_text_file", "write_text_file", "list_directory_entries",
    "read_pdf_text", "read_docx_text", "copy_file_to_uploads", "parse_fls_metadata",
    "process_audio_files", "start_audio_prep_job", "ffprobe_audio", "concatenate_trm_files_via_job", "concatenate_audio_files_via_job",
    "segment_audio_file_via_job", "align_word_span_via_job", "split_audio_channels_via_job",
    "split_audio_channels", "concatenate_trm_files", "concatenate_audio_files", "convert_trm_to_mp3",
    "convert_m4a_to_mp3", "segment_audio_file", "extract_audio_segment", "align_word_span",
    "export_channel_with_gain", "remix_with_channel_boosts", "create_trm_from_channel_mp3s",
    "check_trm_concat_compatible", "persist_trm_playback_for_transcript", "list_trm_files_in_directory",
    "compute_waveform_peaks_for_channel", "compute_stitched_waveform_peaks_for_mix_chunks",
    "compute_and_save_waveform_peaks", "enqueue_waveform_peaks_for_transcript", "compute_and_save_all_channel_peaks",
    "compute_channel_rms_bins", "compute_stitched_channel_rms_bins", "compute_all_stitched_channel_rms_bins",
    "compute_recording_channel_levels", "scan_speech_activity", "detect_first_speech_start",
    "open_transcript_from_tavik_package", "read_tavik_data_file", "write_tavik_data_file",
    "get_tavik_data_path_for_audio", "probe_adjacent_tavik_data",
};

// Judges an argument by its key alone, with case taken into account. filePath and
// channelChunkPaths match by their endings; path and paths need their own tests because the
// endings start with a capital P. fileUrl and defaultDirectory do not match. A new argument that
// carries a path under some other kind of name is not recognised until it is added here.
bool is_path_key(std::string_view key) {
    // "files": the recordings of an import request.
    return key == "path" || key == "paths" || key == "files" || key.ends_with("Path") || key.ends_with("Paths");
}

// The hand-kept list above decides, not the command's arguments: adding a row to kCatalogue does
// not add the command here, and a renamed command has to be changed in both places. An unknown
// name gives false, the same answer as a known command that is not listed.
bool takes_absolute_paths(std::string_view command) {
    // A linear scan that compares whole names by content, so the list can stay grouped by subject
    // instead of sorted. split_audio_channels does not match split_audio_channels_via_job, which
    // is why both are listed.
    return std::ranges::find(kAbsolutePathCommands, command) != std::end(kAbsolutePathCommands);
}

// A view of the table itself, in the order written rather than by name. Nothing is copied, and the
// span stays valid for the life of the program.
std::span<const CommandSpec> command_catalogue() { return kCatalogue; }

// Finds a command by its exact name, case included, using the sorted index. The result points into
// kCatalogue, so the caller must not free it and may keep it, but has to check for null first.
const CommandSpec* find_command(std::string_view name) {
    // Taken by reference on purpose: a copy would duplicate the whole vector of pointers on each
    // lookup. The first call also pays for building and sorting it.
    const auto& idx = sorted_index();
    // Finds the first entry whose name is not less than the one asked for, which is not
    // necessarily a match. For get_recipes it passes get_recipe and stops at
    // get_replicate_config_status. The comparison takes the entry first and the name second, as
    // lower_bound requires.
    auto it = std::lower_bound(idx.begin(), idx.end(), name,
                               [](const CommandSpec* c, std::string_view n) { return std::string_view(c->name) < n; });
    // The end test must come first, since a name that sorts after the last entry, such as zzz,
    // leaves nothing to dereference. The equality test then turns away a mere neighbour, like the
    // one found for get_recipes.
    if (it != idx.end() && (*it)->name == name) return *it;
    // An empty name also ends here: it sorts before all entries, so the search stops at the first
    // one and the equality test fails.
    return nullptr;
}
}  // namespace commands
