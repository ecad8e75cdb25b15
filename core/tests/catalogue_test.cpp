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
    int inline_n = 0, task_n = 0, blocking_n = 0;
    std::set<std::string> names;
    for (const auto& c : command_catalogue()) {
        names.insert(c.name);
        (c.mode == Mode::Inline ? inline_n : task_n)++;
        if (c.mode == Mode::Blocking) ++blocking_n;
    }
    EXPECT_EQ(names.size(), 147u);
    EXPECT_EQ(command_catalogue().size(), 147u);
    EXPECT_EQ(inline_n, 58);
    EXPECT_EQ(task_n, 89);  // blocking-pool commands are tasks too
    EXPECT_EQ(blocking_n, 27);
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
        "merrow_get_api_key", "merrow_store_api_key", "merrow_clear_api_key", "merrow_get_sync_diagnostics"};
    EXPECT_EQ(blocking, expected);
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
