/*
 * Exercises the path from a ZIP .tavik package to playable audio files and the transcript row that
 * points at them. Some tests build a real package from ffmpeg tones and go through the command or
 * the binding call; others craft archives or manifests to reach refusals and edge cases.
 * Extraction writes into a hidden folder beside the package, so the tests judge it by listing that
 * folder, by reading the stored row and by matching error text. ffmpeg and unzip must be runnable
 * for the tests that use real audio.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fmt/format.h>
#include <thread>

#include "package/package_build.hpp"
#include "package/package_playback.hpp"
#include "package/playback_binding.hpp"
#include "package/package_writer.hpp"
#include "package/tests/crafted_packages.hpp"
#include "store/tests/fixtures.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/harness.hpp"
#include "tests/support/peak_memory.hpp"

namespace fs = std::filesystem;
using platform::json;
using namespace tavik_package_audio;
using package_tests::craft;
using testing_support::command_output;
using testing_support::TempDir;
using testing_support::TempHome;
using testing_support::write_file;

namespace {
// A real package of four generated channels, written as the sync writes it.
std::string write_four_channel_package(const std::string& dir) {
    std::vector<std::string> channels;
    for (int i = 1; i <= 4; ++i) {
        channels.push_back(fmt::format("{}/ch{}.wav", dir, i));
        // Tones of 300, 600, 900 and 1200 Hz make the channels differ in content. EXPECT is used
        // here because gtest's ASSERT macros cannot return from a function that has a return
        // value.
        EXPECT_TRUE(command_output(fmt::format("ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=frequency={}:duration=1 "
                                               "-ac 1 -ar 16000 '{}'", 300 * i, channels.back())));
    }
    store::Transcript row;
    row.id = "t";
    row.filename = "hearing.trm";
    row.source_file_path = channels[0];
    // The column holds JSON as text, so the list of channel paths is dumped to a string.
    row.channel_files = json{{"channelPaths", channels}}.dump();
    tavik_document::TavikPackageTranscriptPayload payload;
    payload.version = 2;
    auto db = store::open_db();
    auto built = tavik_document::build_package_files(row, payload, std::nullopt, *db, channels[0], "f");
    EXPECT_TRUE(built) << built.error();
    const std::string path = dir + "/hearing.tavik";
    EXPECT_TRUE(tavik_document::write_tavik_package_atomic(path, std::nullopt, built->files, false));
    return path;
}

// Snapshot of path to write time for the direct children of a folder. Comparing two snapshots
// shows an added, a removed and a rewritten file alike; a missing folder throws.
std::map<std::string, fs::file_time_type> mtimes(const std::string& dir) {
    std::map<std::string, fs::file_time_type> out;
    for (const auto& e : fs::directory_iterator(dir)) out[e.path().string()] = e.last_write_time();
    return out;
}
}  // namespace

// Three calls on one bound row: the first fills the cache, the second must leave it untouched, and
// the third must repair two damaged files.
TEST(PackagePlayback, FourChannelPackageExtractsOnce) {
    TempHome home;
    TempDir dir;
    const std::string package = write_four_channel_package(dir.path());
    store_fixtures::insert_transcript("t");
    // Sets the binding directly in the row, so the command finds the package through the
    // transcript id alone.
    store_fixtures::set_raw("t", "tavik_document_path", store_fixtures::sql_text(package));
    testing_support::Harness h;
    auto reply = h.invoke_ordered("ensure_tavik_package_playback", {{"transcriptId", "t"}});
    ASSERT_TRUE(reply) << reply.error();
    // The folder name comes from the package name: hearing.tavik gives .hearing_tavik_assets in
    // the same directory.
    const std::string cache = dir.path() + "/.hearing_tavik_assets";
    // Key order matters here, which is why the reply comes from invoke_ordered; a sorted object
    // would begin with allMixPath.
    EXPECT_EQ(reply->begin().key(), "tavikPath");
    EXPECT_EQ((*reply)["tavikPath"], package);
    EXPECT_EQ((*reply)["primaryPath"], cache + "/recording_4ch.flac");
    EXPECT_EQ((*reply)["allMixPath"], cache + "/recording_4ch.flac");
    EXPECT_EQ((*reply)["channelPaths"], (platform::ordered_json{cache + "/ch01.flac", cache + "/ch02.flac", cache + "/ch03.flac", cache + "/ch04.flac"}));
    // This field is JSON inside a string and needs a second parse.
    auto files = json::parse((*reply)["channelFilesJson"].get<std::string>());
    EXPECT_EQ(files["playbackSource"], "tavik-package");
    EXPECT_EQ(files["channelWavPaths"], json::array());
    // Four channel files plus the combined recording_4ch.flac.
    EXPECT_EQ(mtimes(cache).size(), 5u);
    // The command also writes the extracted recording back to the row, so later readers of
    // file_url get the cached file.
    EXPECT_EQ(store_fixtures::stored("t", "file_url"), cache + "/recording_4ch.flac");

    auto before = mtimes(cache);
    // Lets the clock move on, so that a rewrite would show up as a different write time instead of
    // landing on the same tick.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(h.invoke("ensure_tavik_package_playback", {{"transcriptId", "t"}}));
    EXPECT_EQ(mtimes(cache), before) << "nothing rewritten";

    // A cached file of another size, or of the same size with other bytes, is never played: it is
    // rewritten, whatever its time.
    const std::string entry = command_output("unzip -p '" + package + "' audio/ch03.flac").value_or("");
    // Seven bytes, the size that the check after the next call compares against.
    write_file(cache + "/ch02.flac", "foreign");
    // Keeps the right size on purpose: only a comparison of content can tell this file from the
    // real entry.
    write_file(cache + "/ch03.flac", std::string(entry.size(), 'x'));
    ASSERT_TRUE(h.invoke("ensure_tavik_package_playback", {{"transcriptId", "t"}}));
    EXPECT_NE(fs::file_size(cache + "/ch02.flac"), 7u);
    EXPECT_EQ(testing_support::read_file(cache + "/ch03.flac"), entry);
    EXPECT_EQ(mtimes(cache).size(), 5u) << "no temporary file stays";
}

// A package of one recording, written before the row's channels came: binding leaves a row its own
// channel files or its TRM (split by the page) and records only the document; a plain row is bound.
TEST(PackagePlayback, BindingKeepsTheRowsRicherAudio) {
    // One package is bound to three rows that differ only in the audio they already have, and the
    // stored columns are compared with what each row should keep.
    TempHome home;
    TempDir dir;
    std::vector<std::string> channels;
    for (int i = 1; i <= 4; ++i) {
        channels.push_back(fmt::format("{}/ch{}.wav", dir.path(), i));
        ASSERT_TRUE(command_output(fmt::format("ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=frequency={}:duration=1 "
                                               "-ac 1 -ar 16000 '{}'", 300 * i, channels.back())));
    }
    const std::string trm = dir.path() + "/hearing.trm";
    // The bytes are still those of a WAV, so nothing but the file name marks this as a TRM
    // recording.
    fs::copy_file(channels[0], trm);
    store::Transcript one;
    one.id = "one";
    one.filename = "mix.wav";
    tavik_document::TavikPackageTranscriptPayload payload;
    auto db = store::open_db();
    auto built = tavik_document::build_package_files(one, payload, std::nullopt, *db, channels[0], "f");
    ASSERT_TRUE(built) << built.error();
    const std::string package = dir.path() + "/mix.tavik";
    ASSERT_TRUE(tavik_document::write_tavik_package_atomic(package, std::nullopt, built->files, false));

    const std::string own_channels = json{{"allMixPath", channels[0]}, {"channelPaths", channels}}.dump();
    // With keeps set, file_url and channel_files must survive the binding; otherwise both must
    // equal what the binding returned.
    struct Case {
        const char* id;
        std::string file_url, channel_files;
        bool keeps;
    } cases[] = {{"separate", channels[0], own_channels, true}, {"trm", trm, "", true}, {"plain", channels[0], "", false}};
    for (const auto& c : cases) {
        store_fixtures::insert_transcript(c.id);
        store_fixtures::set_raw(c.id, "file_url", store_fixtures::sql_text(c.file_url));
        // An empty string means the column is left unset, which reads back as the text "NULL" in
        // the last check of the loop.
        if (!c.channel_files.empty()) store_fixtures::set_raw(c.id, "channel_files", store_fixtures::sql_text(c.channel_files));
        auto bound = bind_transcript_playback_to_tavik_package(*db, c.id, package);
        ASSERT_TRUE(bound) << bound.error();
        // The document path is recorded in all three cases, including those where the row keeps
        // its own audio.
        EXPECT_EQ(store_fixtures::stored(c.id, "tavik_document_path"), package) << c.id;
        EXPECT_EQ(store_fixtures::stored(c.id, "file_url"), c.keeps ? c.file_url : bound->primaryPath) << c.id;
        const std::string files = store_fixtures::stored(c.id, "channel_files");
        EXPECT_EQ(files, c.keeps ? (c.channel_files.empty() ? "NULL" : c.channel_files) : bound->channelFilesJson) << c.id;
    }
}

// Covers a row with no bound document, a file that is JSON instead of a ZIP, and a path that does
// not exist. For the last, only the start of the message is compared.
TEST(PackagePlayback, CommandRefusals) {
    TempHome home;
    testing_support::Harness h;
    store_fixtures::insert_transcript("none");
    EXPECT_EQ(h.invoke("ensure_tavik_package_playback", {{"transcriptId", "none"}}).error(),
              "No .tavik document bound to this transcript");
    TempDir dir;
    write_file(dir.path() + "/legacy.tavik", "{\"version\":1}");
    EXPECT_EQ(extract_tavik_package_audio(dir.path() + "/legacy.tavik").error(), "Not a ZIP .tavik package");
    EXPECT_TRUE(extract_tavik_package_audio(dir.path() + "/missing.tavik").error().starts_with("Failed to open file: "));
}

// Each case must fail with its own reason and leave the outside folder empty, whether the escape
// is tried through the file name, a symbolic link or an oversized entry.
TEST(PackagePlayback, HostilePackagesWriteNothingOutside) {
    TempDir dir;
    const std::string outside = dir.path() + "/outside";
    fs::create_directories(outside);
    // entryPath names the entry inside the archive, while fileName is the name it is to get in the
    // cache; the two can disagree, and the name cases rely on that.
    auto asset = [](const std::string& file) { return json{{"originalPath", "/x"}, {"entryPath", "audio/mix.flac"}, {"fileName", file}}; };
    // error_part is a fragment of the expected message, which ties a refusal to the intended cause
    // and not to some earlier failure.
    struct Case { const char* why; json spec; bool symlinked_cache; const char* error_part; };
    const Case cases[] = {
        {"a parent step in the name", {{"assets", {asset("../x.flac")}}, {"files", {{{"name", "audio/mix.flac"}}}}}, false, "unsafe file name"},
        {"an absolute name", {{"assets", {asset(outside + "/x.flac")}}, {"files", {{{"name", "audio/mix.flac"}}}}}, false, "unsafe file name"},
        {"a symlinked cache folder", {{"assets", {asset("x.flac")}}, {"files", {{{"name", "audio/mix.flac"}}}}}, true, "symbolic link"},
        {"a link entry", {{"assets", {asset("x.flac")}}, {"files", {{{"name", "audio/mix.flac"}, {"link", true}, {"data", outside}}}}}, false, "symbolic link"},
        {"two GiB of zeros declared as one kilobyte", {{"assets", {asset("x.flac")}}, {"bomb", "audio/mix.flac"}, {"bombBytes", 2ll << 30}}, false,
         "inflates past its declared 1024 bytes"},
    };
    // Peak memory is measured around the whole loop, so the 2 GiB entry counts. An ASSERT failing
    // inside the lambda leaves only the lambda, and the test goes on to the memory check.
    const long growth_kib = testing_support::peak_growth_kib([&] {
        for (const auto& c : cases) {
            const std::string package = dir.path() + "/p.tavik";
            const std::string cache = dir.path() + "/.p_tavik_assets";
            // For a symbolic link, remove_all deletes the link and not the folder it points to.
            fs::remove_all(cache);
            craft(dir.path(), package, c.spec);
            // The cache path now leads to the outside folder, so an extraction that followed the
            // link would drop x.flac there.
            if (c.symlinked_cache) fs::create_directory_symlink(outside, cache);
            auto r = extract_tavik_package_audio(package);
            ASSERT_FALSE(r) << c.why;
            EXPECT_NE(r.error().find(c.error_part), std::string::npos) << c.why << ": " << r.error();
            EXPECT_TRUE(fs::is_empty(outside)) << c.why;
            // From the cache folder, "../x.flac" resolves to exactly this path.
            EXPECT_FALSE(fs::exists(dir.path() + "/x.flac")) << c.why;
            // A refusal may come before the folder is made, and is_empty throws on a missing path.
            // The symlinked case is already covered by the check on the outside folder.
            if (!c.symlinked_cache && fs::exists(cache)) {
                EXPECT_TRUE(fs::is_empty(cache)) << c.why << ": no partial file stays";
            }
            fs::remove(cache);
        }
    });
    // The limit is 64 MiB, or 65536 KiB; holding the inflated 2 GiB entry in memory would take
    // 2097152 KiB.
    EXPECT_LT(growth_kib, 64 * 1024) << "peak memory flat (KiB)";

    // A name with two dots inside a component is an ordinary name.
    const std::string package = dir.path() + "/ok.tavik";
    craft(dir.path(), package, {{"assets", {asset("a..flac")}}, {"files", {{{"name", "audio/mix.flac"}, {"data", "flac"}}}}});
    auto ok = extract_tavik_package_audio(package);
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->primaryPath, dir.path() + "/.ok_tavik_assets/a..flac");
}

// What a manifest may make one extraction write: each entry once, a bounded number of assets, a
// bounded inflation and the free space; a refusal says why and a failure leaves nothing behind.
TEST(PackagePlayback, ExtractionBounds) {
    // Runs crafted manifests through extraction and compares the complete cache content
    // afterwards, then calls the size check directly with small numbers.
    TempDir dir;
    auto asset = [](const std::string& entry, const std::string& file) {
        return json{{"originalPath", "/x"}, {"entryPath", entry}, {"fileName", file}};
    };
    json ten_names = json::array(), too_many = json::array();
    // Ten assets share one entry but ask for different file names; the one expected in the cache
    // is the last, mix9.flac.
    for (int i = 0; i < 10; ++i) ten_names.push_back(asset("audio/mix.flac", fmt::format("mix{}.flac", i)));
    // The loop includes the limit itself, giving kMaxPackageAssets + 1 assets, the smallest count
    // that must be refused.
    for (size_t i = 0; i <= kMaxPackageAssets; ++i) too_many.push_back(asset(fmt::format("audio/ch{}.flac", i), fmt::format("ch{}.flac", i)));
    const json mix = {{"name", "audio/mix.flac"}, {"data", "flac"}};
    // An empty error_part means extraction must succeed; cached lists the paths expected under the
    // cache folder afterwards.
    struct Case { const char* why; json spec; std::string error_part; std::vector<std::string> cached; };
    const Case cases[] = {
        {"one entry under ten names is written once", {{"assets", ten_names}, {"files", {mix}}}, "", {"mix9.flac"}},
        {"more assets than any recorder gives", {{"assets", too_many}, {"files", {mix}}},
         fmt::format("Refused .tavik package: its manifest lists {} audio assets, at most {} are extracted", kMaxPackageAssets + 1,
                     kMaxPackageAssets), {}},
        {"64 MiB of zeros, honestly declared", {{"assets", {asset("audio/mix.flac", "mix.flac")}}, {"bomb", "audio/mix.flac"},
         {"bombBytes", 64 << 20}, {"bombDeclared", 64 << 20}}, "Refused .tavik package: its audio would inflate to 67108864 bytes, more than 32 times", {}},
        {"a later entry fails: the earlier one is removed again",
         {{"assets", {asset("audio/mix.flac", "mix.flac"), asset("audio/ch01.flac", "sub/ch01.flac")}}, {"files", {mix}},
          {"bomb", "audio/ch01.flac"}, {"bombBytes", 2 << 20}}, "inflates past its declared 1024 bytes", {}},
    };
    for (const auto& c : cases) {
        const std::string package = dir.path() + "/p.tavik";
        const std::string cache = dir.path() + "/.p_tavik_assets";
        fs::remove_all(cache);
        craft(dir.path(), package, c.spec);
        auto r = extract_tavik_package_audio(package);
        if (c.error_part.empty()) {
            ASSERT_TRUE(r) << c.why << ": " << r.error();
        } else {
            ASSERT_FALSE(r) << c.why;
            EXPECT_NE(r.error().find(c.error_part), std::string::npos) << c.why << ": " << r.error();
        }
        std::vector<std::string> cached;
        // The walk is recursive and lists folders too, so a leftover "sub" folder from the last
        // case would be noticed. Iteration order is unspecified, which does no harm while a case
        // expects at most one path.
        if (fs::exists(cache))
            for (const auto& e : fs::recursive_directory_iterator(cache)) cached.push_back(fs::relative(e.path(), cache).string());
        EXPECT_EQ(cached, c.cached) << c.why;
        if (c.cached.empty()) {
            // Stricter than an empty listing, since an empty folder left behind would also list
            // nothing.
            EXPECT_FALSE(fs::exists(cache)) << c.why << ": the folder this extraction made is gone";
        }
    }
    // The arguments are the total inflated size, the bytes still to be written, the package size
    // and the free space. Here 10 is within 32 times 1, so the check reaches the space test and
    // fails on 10 against 9.
    EXPECT_EQ(check_extraction_size(10, 10, 1, 9).error(), "Not enough free space to extract the .tavik audio: 10 bytes needed, 9 free");
    EXPECT_TRUE(check_extraction_size(32, 0, 1, 0)) << "cached files need no space; 32 times the package is allowed";
    // Nothing has to be written and 100 bytes are free, so only the ratio can cause this refusal.
    EXPECT_FALSE(check_extraction_size(64, 0, 1, 100)) << "64 times is not";
}

// Checks how manifest and extracted files combine into playback paths. The /c and /d paths are
// plain strings here; the test creates no such files.
TEST(PackagePlayback, PathsFromManifest) {
    using tavik_package::TavikPackageManifest;
    // files maps an archive entry to its extracted path. In the last case the channels follow the
    // manifest's order, ch02 before ch01, ch09 is dropped because it was not extracted, and the
    // missing primary falls back to /c/2.
    struct Case { const char* why; std::optional<std::string> primary; std::optional<std::vector<std::string>> per_channel;
                  ExtractionMap files; std::string mix, play; std::vector<std::string> channels; };
    const Case cases[] = {
        {"the mixed file", "audio/mix.flac", std::nullopt, {{"audio/mix.flac", "/c/mix.flac"}}, "/c/mix.flac", "/c/mix.flac", {}},
        {"no audio format: no channels", "audio/r.flac", std::nullopt, {{"audio/ch01.flac", "/c/1"}, {"audio/r.flac", "/c/r"}}, "/c/r", "/c/r", {}},
        {"primary not extracted, no mix: the first channel", "audio/gone.flac",
         std::vector<std::string>{"audio/ch02.flac", "audio/ch01.flac", "audio/ch09.flac"},
         {{"audio/ch01.flac", "/c/1"}, {"audio/ch02.flac", "/c/2"}}, "/c/2", "/c/2", {"/c/2", "/c/1"}},
    };
    for (const auto& c : cases) {
        TavikPackageManifest m;
        m.primaryAudioEntry = c.primary;
        // Without per_channel the manifest has no audio format, and then an extracted ch01.flac
        // alone does not count as a channel.
        if (c.per_channel) m.audioFormat = tavik_package::TavikPackageAudioFormat{"flac", 2, std::nullopt, "", *c.per_channel};
        auto p = build_playback_paths("/d/p.tavik", m, c.files);
        ASSERT_TRUE(p) << c.why;
        EXPECT_EQ(p->allMixPath, c.mix) << c.why;
        EXPECT_EQ(p->primaryPath, c.play) << c.why;
        EXPECT_EQ(p->channelPaths, c.channels) << c.why;
    }
    // An empty manifest with no extracted files is an error, not a result with empty paths.
    EXPECT_EQ(build_playback_paths("/d/p.tavik", {}, {}).error(), "No playable audio found in .tavik package");
    // Compares the exact text, so key order and the empty arrays are part of the expectation:
    // lists without content appear as [] and are not left out.
    EXPECT_EQ(build_playback_paths("/d/p.tavik", {}, {{"audio/mix.flac", "/c/m"}})->channelFilesJson,
              R"({"allMixPath":"/c/m","channelPaths":[],"channelWavPaths":[],"playbackSource":"tavik-package","tavikPackagePath":"/d/p.tavik"})");
}
