// Audio chunk rows through the dispatcher: ordered reads, rows of vanished files dropped, the mix
// row made again from the transcript's playback file, and replacements that are all or nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/uuid.hpp"
#include "store/audio_chunks.hpp"
#include "store/tests/fixtures.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/harness.hpp"

using platform::json;
using store_fixtures::insert_transcript;
using store_fixtures::outcome;
using store_fixtures::set_raw;
using store_fixtures::sql_text;

namespace {
struct AudioChunksTest : ::testing::Test {
    testing_support::TempHome home;
    testing_support::TempDir files;
    testing_support::Harness app;

    // An audio file that exists (its bytes do not matter to the store).
    std::string present(const std::string& name) {
        std::string path = files.path() + "/" + name;
        testing_support::write_file(path, "audio");
        return path;
    }
    std::string absent(const std::string& name) { return files.path() + "/gone/" + name; }

    static json chunk(int channel, int index, const std::string& path, double start, double end,
                      json source = nullptr) {
        return {{"channelIndex", channel}, {"chunkIndex", index},   {"filePath", path},
                {"globalStartSec", start}, {"globalEndSec", end},   {"durationSec", end - start},
                {"sourceFile", source}};
    }
    Result<json> save(const std::string& transcript, json chunks) {
        return app.invoke("save_audio_chunks", {{"transcriptId", transcript}, {"chunks", std::move(chunks)}});
    }
    json read(const std::string& transcript) {
        auto rows = app.invoke("get_audio_chunks", {{"transcriptId", transcript}});
        EXPECT_TRUE(rows) << rows.error();
        return rows ? *rows : json();
    }
    // The stored rows' channel, chunk, path and id, in key order, without the clean-up of a read.
    json stored(const std::string& transcript) {
        auto db = *store::open_db();
        auto st = *db.prepare(
            "SELECT channelIndex, chunkIndex, filePath, id FROM audio_chunks WHERE transcriptId = ?1 "
            "ORDER BY channelIndex, chunkIndex");
        EXPECT_TRUE(st.bind(1, transcript));
        json rows = json::array();
        while (*st.step())
            rows.push_back({{"channelIndex", *st.i64(0)}, {"chunkIndex", *st.i64(1)}, {"filePath", *st.text(2)},
                            {"id", *st.text(3)}});
        return rows;
    }
    static json shape(const json& rows) {
        json out = json::array();
        for (const auto& r : rows) out.push_back({r["channelIndex"], r["chunkIndex"], r["filePath"]});
        return out;
    }
    static json ids(const json& rows) {
        json out = json::array();
        for (const auto& r : rows) out.push_back(r["id"]);
        return out;
    }
};
}  // namespace

TEST_F(AudioChunksTest, RowsComeBackOrderedWithEveryKey) {
    const std::string mix = present("mix.mp3"), c0 = present("c0.mp3"), c1 = present("c1.mp3");
    ASSERT_TRUE(save("t", {chunk(1, 0, c1, 0, 900), chunk(0, 1, c0, 900, 1000, "/src/b.trm"), chunk(-1, 0, mix, 0, 900),
                           chunk(0, 0, c0, 0, 900, "/src/a.trm")}));

    auto reply = app.invoke_ordered("get_audio_chunks", {{"transcriptId", "t"}});
    ASSERT_TRUE(reply) << reply.error();
    ASSERT_EQ(reply->size(), 4u);
    std::vector<std::string> keys;
    for (const auto& [key, value] : (*reply)[0].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "transcriptId", "channelIndex", "chunkIndex", "filePath",
                                              "globalStartSec", "globalEndSec", "durationSec", "sourceFile",
                                              "createdAt"}));
    json rows = json(*reply);
    EXPECT_EQ(shape(rows), (json{{-1, 0, mix}, {0, 0, c0}, {0, 1, c0}, {1, 0, c1}})) << "mix first, then by position";
    EXPECT_EQ(rows[2]["sourceFile"], "/src/b.trm");
    EXPECT_EQ(rows[0]["sourceFile"], nullptr);
    EXPECT_EQ(rows[2]["durationSec"], 100.0);
    EXPECT_TRUE(platform::is_uuid_v4(rows[0]["id"].get<std::string>()));
    EXPECT_TRUE(rows[0]["createdAt"].is_string());
    EXPECT_EQ(ids(rows), ids(stored("t"))) << "nothing rewritten when every file exists";

    EXPECT_EQ(read("no-such-transcript"), json::array());
}

TEST_F(AudioChunksTest, ReadDropsVanishedFilesAndMakesTheMixAgain) {
    const std::string mix = present("all_mix.mp3"), playback = present("playback.wav");
    const std::string c0 = present("c0.mp3"), c1 = present("c1.mp3");
    const std::string folder = files.path();
    struct Case {
        const char* name;
        std::string file_url;    // SQL literal
        std::string channel_files;  // SQL literal
        std::string duration;    // SQL literal
        json expected;           // (channel, chunk, path) answered
        bool rewritten;          // whether the stored set changed
    };
    const std::string lost_mix = absent("mix.mp3");
    const Case cases[] = {
        // the mix comes from allMixPath with the length of totalDurationSec
        {"all-mix", sql_text(playback), sql_text(json{{"allMixPath", mix}, {"totalDurationSec", 3600}}.dump()), "NULL",
         {{-1, 0, mix}, {0, 0, c0}, {1, 0, c1}}, false},
        // no channel files: the file URL, spanning to the channels' latest end
        {"file-url", sql_text(playback), "NULL", "NULL", {{-1, 0, playback}, {0, 0, c0}, {1, 0, c1}}, false},
        // an allMixPath that does not exist replaces the file URL before the existence test
        {"lost-all-mix", sql_text(playback), sql_text(json{{"allMixPath", lost_mix}}.dump()), "NULL",
         {{0, 0, c0}, {1, 0, c1}}, true},
        // nothing on disk to play: the mix is simply absent
        {"nothing", sql_text(absent("x.wav")), "NULL", "NULL", {{0, 0, c0}, {1, 0, c1}}, true},
        // channel files that do not parse are ignored
        {"bad-json", sql_text(playback), "'{not json'", "NULL", {{-1, 0, playback}, {0, 0, c0}, {1, 0, c1}}, false},
    };
    for (const auto& c : cases) {
        insert_transcript(c.name);
        set_raw(c.name, "file_url", c.file_url);
        set_raw(c.name, "channel_files", c.channel_files);
        set_raw(c.name, "duration", c.duration);
        ASSERT_TRUE(save(c.name, {chunk(-1, 0, lost_mix, 0, 1800), chunk(0, 0, c0, 0, 1800), chunk(1, 0, c1, 0, 1750)}));
        const json before = stored(c.name);

        json rows = read(c.name);
        EXPECT_EQ(shape(rows), c.expected) << c.name;
        if (c.rewritten) {
            EXPECT_EQ(shape(stored(c.name)), c.expected) << c.name;
            EXPECT_EQ(ids(stored(c.name)), (json{before[1]["id"], before[2]["id"]})) << c.name << ": the kept rows keep their ids";
        } else {
            EXPECT_EQ(stored(c.name), before) << c.name << ": same number of rows, so the table is left and the next read repairs again";
        }
    }
    json all_mix = read("all-mix");
    EXPECT_EQ(all_mix[0]["globalStartSec"], 0.0);
    EXPECT_EQ(all_mix[0]["globalEndSec"], 3600.0);
    EXPECT_EQ(all_mix[0]["durationSec"], 3600.0);
    EXPECT_EQ(all_mix[0]["sourceFile"], nullptr);
    EXPECT_EQ(all_mix[0]["createdAt"], nullptr);
    EXPECT_NE(all_mix[0]["id"], read("all-mix")[0]["id"]) << "each repair draws a new id";
    EXPECT_EQ(read("file-url")[0]["globalEndSec"], 1800.0) << "the greatest end of the channel rows";
}

TEST_F(AudioChunksTest, LengthOfTheRepairedMix) {
    const std::string mix = present("all_mix.mp3"), c0 = present("c0.mp3");
    struct Case { const char* name; json channel_files; std::string duration; double end; };
    const Case cases[] = {
        {"older-key", {{"allMixPath", mix}, {"duration", 42.5}}, "NULL", 42.5},          // the older key name
        {"total-hides", {{"allMixPath", mix}, {"totalDurationSec", "long"}, {"duration", 42.5}}, "7", 7},  // no number: the column
        {"zero-total", {{"allMixPath", mix}, {"totalDurationSec", 0}}, "NULL", 600},  // not above 0: the channels' end
        {"column", {{"allMixPath", mix}}, "12.25", 12.25},                               // the duration column
    };
    for (const auto& c : cases) {
        insert_transcript(c.name);
        set_raw(c.name, "channel_files", sql_text(c.channel_files.dump()));
        set_raw(c.name, "duration", c.duration);
        ASSERT_TRUE(save(c.name, {chunk(-1, 0, absent("m.mp3"), 0, 600), chunk(0, 0, c0, 0, 600)}));
        EXPECT_EQ(read(c.name)[0]["globalEndSec"], c.end) << c.name;
    }

    // No length anywhere: no mix row, and the set shrinks on disk too.
    insert_transcript("no-length");
    set_raw("no-length", "file_url", sql_text(mix));
    ASSERT_TRUE(save("no-length", {chunk(-1, 0, absent("m.mp3"), 0, 0), chunk(0, 0, c0, 0, 0)}));
    EXPECT_EQ(shape(read("no-length")), (json{{0, 0, c0}}));

    // Every file gone and nothing to repair: the answer is empty and the stored rows stay.
    insert_transcript("all-gone");
    ASSERT_TRUE(save("all-gone", {chunk(-1, 0, absent("m.mp3"), 0, 5), chunk(0, 0, absent("c.mp3"), 0, 5)}));
    EXPECT_EQ(read("all-gone"), json::array());
    EXPECT_EQ(stored("all-gone").size(), 2u);
}

TEST_F(AudioChunksTest, SavingReplacesAllOrNothing) {
    const std::string a = present("a.mp3"), b = present("b.mp3");
    ASSERT_TRUE(save("t", {chunk(-1, 0, a, 0, 10), chunk(0, 0, b, 0, 10)}));
    const json first = stored("t");

    // Saving the same list again: the same rows with new ids.
    ASSERT_TRUE(save("t", {chunk(-1, 0, a, 0, 10), chunk(0, 0, b, 0, 10)}));
    EXPECT_EQ(shape(read("t")), (json{{-1, 0, a}, {0, 0, b}}));
    EXPECT_NE(ids(stored("t"))[0], first[0]["id"]);
    const json second = stored("t");

    // Two chunks of the same channel and position fail on the unique constraint, and the earlier
    // rows are still there.
    auto clash = save("t", {chunk(0, 0, a, 0, 10), chunk(0, 0, b, 10, 20)});
    EXPECT_EQ(outcome(clash),
              "error: UNIQUE constraint failed: audio_chunks.transcriptId, audio_chunks.channelIndex, "
              "audio_chunks.chunkIndex");
    EXPECT_EQ(stored("t"), second);

    // Other transcripts' rows are untouched by a save; an empty list deletes the transcript's rows.
    ASSERT_TRUE(save("other", {chunk(0, 0, a, 0, 1)}));
    EXPECT_EQ(outcome(save("t", json::array())), "null");
    EXPECT_EQ(stored("t"), json::array());
    EXPECT_EQ(stored("other").size(), 1u);
}

TEST_F(AudioChunksTest, StoredValuesThatDoNotFitFailTheRead) {
    const std::string a = present("a.mp3");
    ASSERT_TRUE(save("t", {chunk(0, 0, a, 0, 10)}));
    auto db = *store::open_db();
    ASSERT_TRUE(db.execute("INSERT INTO audio_chunks (id, transcriptId, channelIndex, chunkIndex, filePath, "
                           "globalStartSec, globalEndSec, durationSec) VALUES ('x', 't', 1, 4294967296, ?1, 0, 1, 1)",
                           a));
    auto rows = app.invoke("get_audio_chunks", {{"transcriptId", "t"}});
    EXPECT_EQ(outcome(rows), "error: Integer 4294967296 out of range at index 3") << "one bad row fails the whole read";
}
