#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "commands/catalogue.hpp"
#include "commands/command.hpp"
#include "core/handlers.hpp"
#include "core/record_shapes.hpp"

using namespace commands;

TEST(Catalogue, CountsByModeAndUniqueNames) {
    int inline_n = 0, task_n = 0, blocking_n = 0, ordered_n = 0;
    std::set<std::string> names;
    for (const auto& c : command_catalogue()) {
        names.insert(c.name);
        (c.mode == Mode::Inline ? inline_n : task_n)++;
        if (c.mode == Mode::Blocking) ++blocking_n;
        if (c.mode == Mode::Ordered) ++ordered_n;
    }
    EXPECT_EQ(names.size(), 149u);
    EXPECT_EQ(command_catalogue().size(), 149u);
    EXPECT_EQ(inline_n, 21);
    EXPECT_EQ(task_n, 128);  // blocking-pool and ordered commands are tasks too
    EXPECT_EQ(blocking_n, 37);
    EXPECT_EQ(ordered_n, 28);
}

TEST(Catalogue, BlockingPoolCommands) {
    std::set<std::string> blocking;
    for (const auto& c : command_catalogue())
        if (c.mode == Mode::Blocking) blocking.insert(c.name);
    const std::set<std::string> expected = {
        "get_transcript", "get_transcript_for_editor", "get_transcript_heavy_blobs", "get_all_zevuzoreduz",
        "get_all_zevuzoreduz_summary", "get_all_zevuzoreduz_summary_light", "compute_waveform_peaks_for_channel",
        "compute_stitched_waveform_peaks_for_mix_chunks", "compute_and_save_waveform_peaks",
        "compute_and_save_all_channel_peaks", "upload_file_to_replicate", "ensure_tavik_document",
        "sync_tavik_document", "ensure_tavik_package_playback", "append_transcript_usage_events", "read_text_file",
        "write_text_file", "read_pdf_text", "read_docx_text",
        // they ask the desktop's keyring, which may take seconds or wait for its unlock prompt
        "get_user_settings", "update_user_settings", "clear_local_database", "get_replicate_config_status",
        "merrow_get_api_key", "merrow_store_api_key", "merrow_clear_api_key", "merrow_get_sync_diagnostics",
        // a folder of many thousands of files takes seconds to list
        "list_directory_entries", "list_trm_files_in_directory",
        // they touch a user's folder, which may be a share that answers slowly or not at all
        "delete_file", "get_file_size", "read_tavik_data_file", "write_tavik_data_file", "probe_adjacent_tavik_data",
        "get_tavik_document_path_for_transcript", "get_audio_chunks",
        // it waits up to 5 s for a script's answer
        "probe_forced_aligner"};
    EXPECT_EQ(blocking, expected);
}

// The store's writes, each of which may wait up to 5 s for another process's write lock: off the
// main thread, in the order they were sent.
TEST(Catalogue, OrderedCommandsAreTheStoresWrites) {
    std::set<std::string> ordered;
    for (const auto& c : command_catalogue())
        if (c.mode == Mode::Ordered) ordered.insert(c.name);
    const std::set<std::string> expected = {
        "append_transcript_timing_event", "save_setting", "save_audio_chunks", "delete_transcript",
        "update_transcript_status", "update_transcript_error", "update_transcript_duration", "update_transcript_file_url",
        "update_transcript_word_counts", "update_transcript_match_percent", "update_transcript_compare_text",
        "update_transcript_step_results", "update_transcript_channel_files", "update_transcript_audio_analysis",
        "update_transcript_chunk_progress", "update_transcript_paragraphs", "update_transcript_case_metadata",
        "update_transcript_channel_peaks", "update_transcript_channel_config", "update_transcript_activity_analysis",
        "update_transcript_overtalk_regions", "update_transcript_channel_volume_data", "update_transcript_usage_ledger",
        "update_transcript_review_metadata", "save_waveform_peaks", "save_saved_recipe", "delete_saved_recipe",
        "merrow_set_base_url"};
    EXPECT_EQ(ordered, expected);
}

// What the store's reads wait for: every ordered command but the timing event (which its writer
// thread takes later) names the rows it changes; no other command claims to change them; a key
// names a text argument of the command.
TEST(Catalogue, StoreUsesNameTheirRows) {
    using Kind = StoreUse::Kind;
    std::set<std::string> ordered_without_rows;
    for (const auto& c : command_catalogue()) {
        if (c.mode == Mode::Ordered && c.store.kind != Kind::Writes) ordered_without_rows.insert(c.name);
        if (c.store.kind == Kind::Writes) {
            EXPECT_EQ(c.mode, Mode::Ordered) << c.name;
        }
        if (c.store.kind != Kind::None) {
            EXPECT_NE(c.store.tables, 0u) << c.name;
        }
        if (!c.store.key) continue;
        bool named = false;
        for (const auto& a : c.args) named = named || (std::string_view(a.key) == c.store.key && a.type == ArgType::Str);
        EXPECT_TRUE(named) << c.name << " keys its rows by " << c.store.key;
    }
    EXPECT_EQ(ordered_without_rows, std::set<std::string>{"append_transcript_timing_event"});
}

TEST(Catalogue, EveryRecordAndStateIsKnown) {
    const std::set<std::string> states = {"JobManager", "FfmpegGate", "PerfLog", "TimingLog", "PendingOpenTavikPaths",
                                          "PendingOpenTrmPaths", "MenuHandles"};
    const RecordShapes shapes = core::record_shapes();
    for (const auto& c : command_catalogue()) {
        std::set<std::string> keys;
        for (const auto& a : c.args) {
            EXPECT_TRUE(keys.insert(a.key).second) << c.name << " repeats " << a.key;
            if (a.type == ArgType::Record || a.type == ArgType::RecordList) {
                EXPECT_NE(shapes.find(a.detail), nullptr) << c.name;
            }
            if (a.type == ArgType::State) {
                EXPECT_TRUE(states.count(a.detail)) << c.name;
            }
        }
    }
}

TEST(Catalogue, ExactNameMatchOnly) {
    struct Case { const char* name; bool found; };
    const Case cases[] = {
        {"get_recipe", true},
        {"Get_recipe", false},                                   // case-sensitive
        {"get_recipe ", false},                                  // trailing blank
        {"get_tavik_document_path_for_transcript", true},       // 38 characters
        {"compute_stitched_waveform_peaks_for_mix_chunks", true},
        {"plugin:fs|read", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(find_command(c.name) != nullptr, c.found) << c.name;
}

// Every catalogue command either has a handler or answers "Command … is not available yet"; this
// list says which are still waiting for theirs.
TEST(Catalogue, CommandsWithoutHandlers) {
    const HandlerTable table = core::build_handler_table();
    std::set<std::string> without;
    for (const auto& c : command_catalogue())
        if (!table.find(c.name)) without.insert(c.name);
    EXPECT_EQ(without, std::set<std::string>{});
}

TEST(Catalogue, HandlerUnderUnknownNameIsRefused) {
    HandlerTable table;
    auto add = [&](const char* name) { table.add(name, [](const Call&) -> Result<Reply> { return Reply(nullptr); }); };
    EXPECT_NO_THROW(add("get_recipe"));
    for (const char* name : {"get_recipes", "Get_recipe", "", "plugin:fs|read"}) {
        try {
            add(name);
            ADD_FAILURE() << "added " << name;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), "no command `" + std::string(name) + "` in the catalogue");
        }
    }
    EXPECT_NE(table.find("get_recipe"), nullptr);
    EXPECT_EQ(table.find("get_recipes"), nullptr);
}
