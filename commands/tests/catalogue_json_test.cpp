/*
 * Pins the JSON form of the command catalogue. One test walks the output beside command_catalogue
 * and compares names, argument counts and the presence of detail; the other compares chosen
 * entries with their full serialised text, so a change in spelling or key order shows up as a
 * failure.
 */
#include <gtest/gtest.h>

#include "commands/catalogue_json.hpp"

using namespace commands;

TEST(CatalogueJson, OneEntryPerCommandInCatalogueOrder) {
    const auto out = catalogue_json();
    const auto catalogue = command_catalogue();
    ASSERT_EQ(out.size(), catalogue.size());
    // The fixed total catches a command added or dropped, which equal sizes alone would not
    // reveal.
    ASSERT_EQ(out.size(), 149u);
    for (size_t i = 0; i < catalogue.size(); ++i) {
        EXPECT_EQ(out[i]["name"], catalogue[i].name);
        ASSERT_EQ(out[i]["args"].size(), catalogue[i].args.size()) << catalogue[i].name;
        for (const auto& arg : out[i]["args"]) {
            // Equality of two booleans tests both directions: these three types must carry detail,
            // and other types must not.
            EXPECT_EQ(arg.contains("detail"), arg["type"] == "Record" || arg["type"] == "RecordList" ||
                                                  arg["type"] == "State")
                << catalogue[i].name << " " << arg.dump();
        }
    }
}

TEST(CatalogueJson, EntriesSpelledForTheInterfaceCheck) {
    const auto out = catalogue_json();
    auto entry = [&](std::string_view name) {
        for (const auto& e : out)
            if (e["name"] == name) return platform::dump_json(e);
        // An unknown name gives a string that matches no expected JSON, so the comparison itself
        // reports it.
        return std::string("missing");
    };
    struct Case { const char* name; const char* json; };
    const Case cases[] = {
        {"probe_speech_vad", R"({"name":"probe_speech_vad","mode":"inline","args":[]})"},
        {"update_user_settings",
         R"({"name":"update_user_settings","mode":"blocking","args":[{"key":"settings","type":"Record","detail":"UserSettings"}]})"},
        {"save_audio_chunks",
         R"({"name":"save_audio_chunks","mode":"ordered","args":[{"key":"transcriptId","type":"Str"},)"
         R"({"key":"chunks","type":"RecordList","detail":"AudioChunkInsert"}]})"},
        {"get_transcript", R"({"name":"get_transcript","mode":"blocking","args":[{"key":"id","type":"Str"}]})"},
        {"wait_for_job_result",
         R"({"name":"wait_for_job_result","mode":"task","args":[{"key":"manager","type":"State","detail":"JobManager"},)"
         R"({"key":"jobId","type":"Str"},{"key":"timeoutMs","type":"OptU64"}]})"},
        {"create_trm_from_channel_mp3s",
         R"({"name":"create_trm_from_channel_mp3s","mode":"task","args":[{"key":"gate","type":"State","detail":"FfmpegGate"},)"
         R"({"key":"channelMp3Paths","type":"OptStrElemList"},{"key":"outputPath","type":"Str"}]})"},
        {"ensure_trm_playback_assets",
         R"({"name":"ensure_trm_playback_assets","mode":"task","args":[{"key":"app","type":"App"},{"key":"transcriptId","type":"Str"}]})"},
    };
    // EXPECT_EQ lets the remaining cases run after a mismatch.
    for (const auto& c : cases) EXPECT_EQ(entry(c.name), c.json);
}
