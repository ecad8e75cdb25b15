// Recordings whose names use most or all of a file name's 255 bytes: imported with a library copy,
// synced into a document beside them and again over it, exported and remixed, each under a name
// a file system takes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fmt/format.h>

#include "jobs/job_manager.hpp"
#include "platform/file_names.hpp"
#include "platform/json.hpp"
#include "store/paths.hpp"
#include "store/tests/fixtures.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/harness.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::json;
using store_fixtures::stored;
using testing_support::command_output;
using testing_support::Harness;
using testing_support::TempDir;
using testing_support::TempHome;

namespace {
// A name of exactly `bytes` bytes ending in ".mp3": Chinese characters (three bytes each), then
// ASCII to fill.
std::string recording_name(std::size_t bytes) {
    std::string stem;
    while (stem.size() + 3 + 4 <= bytes) stem += "\u5ba1";
    stem.append(bytes - 4 - stem.size(), 'x');
    return stem + ".mp3";
}
}  // namespace

TEST(LongNames, ImportCopySyncAndExport) {
    TempHome home;
    Harness h;
    TempDir dir;
    for (std::size_t bytes : {209u, 210u, 229u, 255u}) {
        SCOPED_TRACE(bytes);
        const std::string folder = fmt::format("{}/{}", dir.path(), bytes);
        fs::create_directory(folder);
        const std::string mp3 = folder + "/" + recording_name(bytes);
        ASSERT_TRUE(command_output(fmt::format("ffmpeg -hide_banner -loglevel error -f lavfi -i sine=frequency=330:duration=1 '{}'", mp3)));

        const json request = {{"files", {mp3}}, {"metadata", {{"knownSpeakers", json::array()}}}, {"copySourceAudioToLibrary", true}};
        auto id = h.invoke("process_audio_files", {{"request", request}});
        ASSERT_TRUE(id) << id.error();
        const std::string transcript = id->get<std::string>();
        const std::string copy = *store::get_transcript_dir(transcript) + "/source/" + recording_name(bytes);
        EXPECT_EQ(stored(transcript, "source_file_path"), copy) << "the library copy keeps the name";
        EXPECT_TRUE(fs::is_regular_file(copy));
        ASSERT_TRUE(h.app().state<jobs::JobManager>()->wait_until_idle(60s));
        store_fixtures::set_raw(transcript, "opened_from_path", store_fixtures::sql_text(mp3));  // the document goes beside the original

        for (int round = 0; round < 2; ++round) {  // the second writes over the first
            auto synced = h.invoke("sync_tavik_document", {{"transcriptId", transcript}});
            ASSERT_TRUE(synced) << synced.error();
            ASSERT_TRUE(synced->is_string()) << synced->dump();
            const std::string document = synced->get<std::string>();
            EXPECT_TRUE(fs::is_regular_file(document)) << document;
            EXPECT_LE(fs::path(document).filename().string().size(), platform::kMaxFileNameBytes);
            EXPECT_TRUE(fs::path(document).filename().string().ends_with(".tavik"));
            EXPECT_TRUE(command_output(fmt::format("unzip -tq '{}'", document))) << "a whole package";
        }
        // An export named after the recording, written and then written over.
        const std::string exported = folder + "/" + fs::path(mp3).stem().string() + ".txt";
        for (const char* content : {"Hearing", "Hearing, corrected"}) {
            auto written = h.invoke("write_text_file", {{"filePath", exported}, {"content", content}});
            ASSERT_TRUE(written) << written.error();
            EXPECT_EQ(testing_support::read_file(exported), content);
        }
        auto remixed = h.invoke("remix_with_channel_boosts", {{"filePath", copy}, {"boosts", {1.0}}});
        ASSERT_TRUE(remixed) << remixed.error();
        EXPECT_TRUE(fs::is_regular_file(remixed->get<std::string>())) << "a remix named after the copy";
    }
}
