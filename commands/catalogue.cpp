#include "commands/catalogue.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace commands {
namespace {
using T = ArgType;
constexpr Mode I = Mode::Inline, A = Mode::Task, B = Mode::Blocking, O = Mode::Ordered;

constexpr ArgSpec app{"app", T::App};
constexpr ArgSpec manager{"manager", T::State, "JobManager"};
constexpr ArgSpec gate{"gate", T::State, "FfmpegGate"};
constexpr ArgSpec s(const char* k) { return {k, T::Str}; }
constexpr ArgSpec os(const char* k) { return {k, T::OptStr}; }
constexpr ArgSpec f64(const char* k) { return {k, T::F64}; }
constexpr ArgSpec of64(const char* k) { return {k, T::OptF64}; }
constexpr ArgSpec i64(const char* k) { return {k, T::I64}; }
constexpr ArgSpec oi64(const char* k) { return {k, T::OptI64}; }
constexpr ArgSpec i32(const char* k) { return {k, T::I32}; }
constexpr ArgSpec oi32(const char* k) { return {k, T::OptI32}; }
constexpr ArgSpec ou32(const char* k) { return {k, T::OptU32}; }
constexpr ArgSpec ou64(const char* k) { return {k, T::OptU64}; }
constexpr ArgSpec b(const char* k) { return {k, T::Bool}; }
constexpr ArgSpec ob(const char* k) { return {k, T::OptBool}; }
constexpr ArgSpec sl(const char* k) { return {k, T::StrList}; }
constexpr ArgSpec osl(const char* k) { return {k, T::OptStrList}; }
constexpr ArgSpec sll(const char* k) { return {k, T::StrListList}; }
constexpr ArgSpec osll(const char* k) { return {k, T::OptStrListList}; }
constexpr ArgSpec rec(const char* k, const char* r) { return {k, T::Record, r}; }
constexpr ArgSpec st(const char* k, const char* type) { return {k, T::State, type}; }

// Argument lists, in decoding order.
#define ARGS(name, ...) constexpr ArgSpec name[] = {__VA_ARGS__};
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

const CommandSpec kCatalogue[] = {
    // Core diagnostics
    {"probe_speech_vad", I, none},
    {"append_perf_events", I, a_events},
    {"append_transcript_timing_event", O, a_timing},
    {"append_usage_trace_log", I, a_usage_trace},
    {"get_transcript_perf_log_path", I, a_transcript_id},
    // Settings, chunks, database
    {"get_setting", I, a_key},
    {"save_setting", O, a_key_value},
    {"get_store_write_refusal", I, none},
    {"get_user_settings", B, none},
    {"update_user_settings", B, a_settings},
    {"get_audio_chunks", I, a_transcript_id},
    {"save_audio_chunks", O, a_save_chunks},
    {"delete_transcript", O, a_id},
    {"clear_local_database", B, none},
    // Transcript field updates
    {"update_transcript_status", O, a_status},
    {"update_transcript_error", O, a_error},
    {"update_transcript_duration", O, a_duration},
    {"update_transcript_file_url", O, a_file_url},
    {"update_transcript_word_counts", O, a_word_counts},
    {"update_transcript_match_percent", O, a_match_percent},
    {"update_transcript_compare_text", O, a_compare_text},
    {"update_transcript_step_results", O, a_step_results},
    {"update_transcript_channel_files", O, a_channel_files},
    {"update_transcript_audio_analysis", O, a_audio_analysis},
    {"update_transcript_chunk_progress", O, a_chunk_progress},
    {"update_transcript_paragraphs", O, a_paragraphs},
    {"update_transcript_case_metadata", O, a_case_metadata},
    {"update_transcript_channel_peaks", O, a_channel_peaks},
    {"update_transcript_channel_config", O, a_channel_config},
    {"update_transcript_activity_analysis", O, a_activity},
    {"update_transcript_overtalk_regions", O, a_overtalk},
    {"update_transcript_channel_volume_data", O, a_volume},
    {"update_transcript_usage_ledger", O, a_usage_ledger},
    {"append_transcript_usage_events", B, a_usage_append},
    {"update_transcript_review_metadata", O, a_review},
    // Transcript reads, text, intake
    {"get_transcript", B, a_id},
    {"get_transcript_for_editor", B, a_editor_row},
    {"get_transcript_heavy_blobs", B, a_id},
    {"get_all_zevuzoreduz", B, none},
    {"get_all_zevuzoreduz_summary", B, none},
    {"get_all_zevuzoreduz_summary_light", B, none},
    {"update_transcript_data", A, a_transcript_data},
    {"process_audio_files", A, a_process_audio},
    // Jobs and ffprobe
    {"jobs_status", I, a_jobs_status},
    {"jobs_cancel", I, a_job_id},
    {"get_audio_prep_job", I, a_job_id},
    {"wait_for_job_result", A, a_wait_job},
    {"start_audio_prep_job", A, a_start_prep},
    {"ffprobe_audio", A, a_file_path},
    {"concatenate_trm_files_via_job", A, a_concat_trm_job},
    {"concatenate_audio_files_via_job", A, a_concat_audio_job},
    {"segment_audio_file_via_job", A, a_segment_job},
    {"align_word_span_via_job", A, a_align_job},
    {"split_audio_channels_via_job", A, a_split_job},
    // Audio operations
    {"split_audio_channels", A, a_split},
    {"concatenate_trm_files", A, a_concat_trm},
    {"concatenate_audio_files", A, a_concat_audio},
    {"convert_trm_to_mp3", A, a_convert},
    {"convert_m4a_to_mp3", A, a_convert},
    {"segment_audio_file", A, a_segment},
    {"extract_audio_segment", A, a_extract},
    {"align_word_span", A, a_align},
    {"export_channel_with_gain", A, a_export_gain},
    {"remix_with_channel_boosts", A, a_remix},
    {"create_trm_from_channel_mp3s", A, a_create_trm},
    {"check_trm_concat_compatible", A, a_file_paths},
    {"persist_trm_playback_for_transcript", A, a_persist_playback},
    {"ensure_trm_playback_assets", A, a_app_transcript},
    {"list_trm_files_in_directory", B, a_dir_path},
    {"probe_forced_aligner", I, none},
    // Analysis
    {"get_waveform_peaks", I, a_transcript_id},
    {"save_waveform_peaks", O, a_save_peaks},
    {"compute_waveform_peaks_for_channel", B, a_channel_peaks_cmd},
    {"compute_stitched_waveform_peaks_for_mix_chunks", B, a_stitched_peaks},
    {"compute_and_save_waveform_peaks", B, a_compute_save_peaks},
    {"enqueue_waveform_peaks_for_transcript", A, a_enqueue_peaks},
    {"compute_and_save_all_channel_peaks", B, a_all_channel_peaks},
    {"compute_channel_rms_bins", A, a_rms},
    {"compute_stitched_channel_rms_bins", A, a_stitched_rms},
    {"compute_all_stitched_channel_rms_bins", A, a_all_rms},
    {"scan_speech_activity", A, a_scan},
    {"detect_first_speech_start", A, a_gate_file},
    // Golden run
    {"get_golden_launch_config", I, none},
    {"golden_recipe_ffmpeg", A, a_golden_ffmpeg},
    // Desktop integration and side formats
    {"delete_file", I, a_path},
    {"get_file_size", I, a_file_path},
    {"read_text_file", B, a_file_path},
    {"write_text_file", B, a_write_text},
    {"get_home_directory", I, none},
    {"list_directory_entries", B, a_dir_path},
    {"take_pending_tavik_open_paths", I, a_pending_tavik},
    {"take_pending_trm_open_paths", I, a_pending_trm},
    {"read_pdf_text", B, a_file_path},
    {"read_docx_text", B, a_file_path},
    {"get_media_server_secret", I, none},
    {"menu_set_item_enabled", I, a_menu_enabled},
    {"select_files", A, none},
    {"select_transcript_text_files", A, none},
    {"select_tavik_package", A, none},
    {"select_directory", A, none},
    {"save_output_path_with_dialog", A, a_save_output},
    {"save_text_file_with_dialog", A, a_save_text},
    {"save_docx_file_with_dialog", A, a_save_docx},
    {"open_path_in_default_app", A, a_path},
    {"copy_file_to_uploads", A, a_source_path},
    {"open_transcript_in_new_window", A, a_new_window},
    {"parse_fls_metadata", A, a_fls},
    // Pipeline and recipes
    {"create_replicate_prediction", A, a_create_prediction},
    {"get_replicate_prediction", A, a_prediction_id},
    {"upload_file_to_replicate", B, a_file_path},
    {"run_replicate_llm", A, a_llm},
    {"get_replicate_config_status", B, none},
    {"list_recipes", A, none},
    {"get_recipe", A, a_recipe_id},
    {"execute_recipe", A, a_execute_recipe},
    {"get_saved_recipe", I, a_id},
    {"list_saved_recipes", I, none},
    {"save_saved_recipe", O, a_save_recipe},
    {"delete_saved_recipe", O, a_id},
    // Package and live document
    {"open_transcript_from_tavik_package", A, a_tavik_path},
    {"ensure_tavik_document", B, a_app_transcript},
    {"schedule_tavik_document_sync", A, a_app_transcript},
    {"sync_tavik_document", B, a_transcript_id},
    {"copy_tavik_document", A, a_transcript_id},
    {"export_transcript_to_tavik_package", A, a_transcript_id},
    {"get_tavik_document_path_for_transcript", I, a_transcript_id},
    {"ensure_tavik_package_playback", B, a_transcript_id},
    {"read_tavik_data_file", I, a_audio_path},
    {"write_tavik_data_file", I, a_write_data},
    {"get_tavik_data_path_for_audio", I, a_audio_path},
    {"probe_adjacent_tavik_data", I, a_paths},
    // Online services and updates
    {"merrow_get_base_url", I, none},
    {"merrow_set_base_url", O, a_url},
    {"merrow_get_api_key", B, none},
    {"merrow_store_api_key", B, a_key},
    {"merrow_clear_api_key", B, none},
    {"merrow_open_browser", I, a_url},
    {"merrow_get_sync_diagnostics", B, none},
    {"merrow_get_status", A, none},
    {"merrow_get_billing", A, none},
    {"merrow_run_initial_sync", A, none},
    {"merrow_link_device", A, a_device},
    {"merrow_poll_link", A, a_poll_url},
    {"merrow_push_local_zevuzoreduz", A, none},
    {"check_desktop_update", A, none},
    {"download_desktop_update", A, a_download},
    {"apply_desktop_update", A, a_apply},
    {"download_and_apply_desktop_update", A, a_download},
};

// Sorted view for exact-name lookup.
const std::vector<const CommandSpec*>& sorted_index() {
    static const std::vector<const CommandSpec*> idx = [] {
        std::vector<const CommandSpec*> v;
        for (const auto& c : kCatalogue) v.push_back(&c);
        std::sort(v.begin(), v.end(),
                  [](const CommandSpec* a, const CommandSpec* b) { return std::string_view(a->name) < b->name; });
        return v;
    }();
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
    "scan_speech_activity", "detect_first_speech_start",
    "open_transcript_from_tavik_package", "read_tavik_data_file", "write_tavik_data_file",
    "get_tavik_data_path_for_audio", "probe_adjacent_tavik_data",
};

bool is_path_key(std::string_view key) {
    // "files": the recordings of an import request.
    return key == "path" || key == "paths" || key == "files" || key.ends_with("Path") || key.ends_with("Paths");
}

bool takes_absolute_paths(std::string_view command) {
    return std::ranges::find(kAbsolutePathCommands, command) != std::end(kAbsolutePathCommands);
}

std::span<const CommandSpec> command_catalogue() { return kCatalogue; }

const CommandSpec* find_command(std::string_view name) {
    const auto& idx = sorted_index();
    auto it = std::lower_bound(idx.begin(), idx.end(), name,
                               [](const CommandSpec* c, std::string_view n) { return std::string_view(c->name) < n; });
    if (it != idx.end() && (*it)->name == name) return *it;
    return nullptr;
}
}  // namespace commands
