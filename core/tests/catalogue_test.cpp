#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/args/catalogue.hpp"
#include "core/args/records.hpp"

using namespace core;

TEST(Catalogue, CountsByModeAndUniqueNames) {
    int inline_n = 0, task_n = 0, blocking_n = 0;
    std::set<std::string> names;
    for (const auto& c : command_catalogue()) {
        names.insert(c.name);
        (c.mode == Mode::Inline ? inline_n : task_n)++;
        if (c.mode == Mode::Blocking) ++blocking_n;
    }
    EXPECT_EQ(names.size(), 145u);
    EXPECT_EQ(command_catalogue().size(), 145u);
    EXPECT_EQ(inline_n, 70);
    EXPECT_EQ(task_n, 75);  // blocking-pool commands are tasks too
    EXPECT_EQ(blocking_n, 13);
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
        "sync_tavik_document"};
    EXPECT_EQ(blocking, expected);
}

TEST(Catalogue, EveryRecordAndStateIsKnown) {
    const std::set<std::string> states = {"JobManager", "FfmpegGate", "PerfLog", "TimingLog", "PendingOpenTavikPaths",
                                          "PendingOpenTrmPaths", "MenuHandles"};
    for (const auto& c : command_catalogue()) {
        std::set<std::string> keys;
        for (const auto& a : c.args) {
            EXPECT_TRUE(keys.insert(a.key).second) << c.name << " repeats " << a.key;
            if (a.type == ArgType::Record || a.type == ArgType::RecordList) {
                EXPECT_NE(args::shape_named(a.detail), nullptr) << c.name;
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
