/*
 * Drives the commands that read, write, locate and probe a transcript sidecar beside an audio
 * file, calling each by name through a Harness. The audio files themselves are not created, so a
 * reply depends on the path text and on what the test puts next to it. Replies pass through
 * outcome, which lets a value and an error be checked by the same string comparison.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/fake_programs.hpp"
#include "tests/support/harness.hpp"

namespace fs = std::filesystem;
using platform::json;
using testing_support::Harness;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {
// A text reply keeps its JSON quotes under dump, so a reply holding the word null still differs
// from a null reply. Expected texts are built with json(...).dump() for the same reason.
std::string outcome(const Result<json>& r) { return r ? r->dump() : "error: " + r.error(); }
}  // namespace

TEST(LegacySidecar, Reading) {
    Harness h;
    struct Case { const char* why; const char* sidecar; const char* legacy; std::string reply; };
    // nullptr means the file is not created, while "" creates an empty one; the two lead to
    // different replies.
    const Case cases[] = {
        {"a sidecar wins over a package", "{\"s\":1}", "PK\x03\x04", json("{\"s\":1}").dump()},
        {"only a package: null", nullptr, "PK\x03\x04", "null"},
        {"a legacy JSON file, leading line feed kept", nullptr, "\n{\"l\":1}", json("\n{\"l\":1}").dump()},
        {"a sidecar is opaque text: BOM and non-JSON kept", "\xEF\xBB\xBFnot json", nullptr, json("\xEF\xBB\xBFnot json").dump()},
        {"nothing beside the audio: null", nullptr, nullptr, "null"},
        {"a legacy file that is neither ZIP nor JSON", nullptr, "plain text", "error: Legacy .tavik sidecar must be JSON"},
        {"an empty legacy file", nullptr, "", "error: Legacy .tavik sidecar must be JSON"},
        {"a one-byte legacy file", nullptr, "P", "error: Legacy .tavik sidecar must be JSON"},
    };
    for (const auto& c : cases) {
        // A new directory for each case, since a .tavik.json left by the first would win over the
        // later legacy files.
        TempDir dir;
        if (c.sidecar) write_file(dir.path() + "/x.tavik.json", c.sidecar);
        if (c.legacy) write_file(dir.path() + "/x.tavik", c.legacy);
        EXPECT_EQ(outcome(h.invoke("read_tavik_data_file", {{"audioPath", dir.path() + "/x.mp3"}})), c.reply) << c.why;
    }
    TempDir dir;
    // A directory in the sidecar's place gives an error, not the null of a missing one.
    fs::create_directories(dir.path() + "/x.tavik.json");
    auto folder = h.invoke("read_tavik_data_file", {{"audioPath", dir.path() + "/x.mp3"}});
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "Failed to read tavik data file: Is a directory (os error 21)");
    EXPECT_EQ(outcome(h.invoke("read_tavik_data_file", {{"audioPath", "/a/.."}})), "error: Invalid audio path");
}

TEST(LegacySidecar, WritingAndPaths) {
    Harness h;
    TempDir dir;
    EXPECT_EQ(outcome(h.invoke("write_tavik_data_file", {{"audioPath", dir.path() + "/h.mp3"}, {"jsonContent", "{}"}})),
              json(dir.path() + "/h.tavik.json").dump());
    EXPECT_EQ(read_file(dir.path() + "/h.tavik.json"), "{}");
    // The parent folder is missing, so the write must fail without creating it. Only the start of
    // the message is fixed here.
    auto missing = h.invoke("write_tavik_data_file", {{"audioPath", dir.path() + "/no/h.mp3"}, {"jsonContent", "{}"}});
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("Failed to write tavik data file: ")) << missing.error();
    EXPECT_FALSE(fs::exists(dir.path() + "/no"));
    EXPECT_EQ(outcome(h.invoke("get_tavik_data_path_for_audio", {{"audioPath", ""}})), "error: Invalid audio path");
}

TEST(LegacySidecar, Probing) {
    Harness h;
    TempDir dir;
    const std::string first = dir.path() + "/first.mp3", second = dir.path() + "/second.mp3";
    write_file(dir.path() + "/second.tavik.json", "{}");
    EXPECT_EQ(outcome(h.invoke("probe_adjacent_tavik_data", {{"paths", {first, second}}})), json(second).dump());
    // Until now only second had a match. With both matching, the earlier path in the list is the
    // reply.
    write_file(dir.path() + "/first.tavik", "PK\x03\x04");
    EXPECT_EQ(outcome(h.invoke("probe_adjacent_tavik_data", {{"paths", {first, second}}})), json(first).dump())
        << "a package beside the audio matches";
    fs::create_directories(dir.path() + "/third.tavik.json");
    fs::create_directories(dir.path() + "/third.tavik");
    EXPECT_EQ(outcome(h.invoke("probe_adjacent_tavik_data", {{"paths", {dir.path() + "/third.mp3", "/", ""}}})), "null")
        << "folders do not count; paths without a stem are passed over";
    // Spelled json::array() because bare braces would not make an empty array.
    EXPECT_EQ(outcome(h.invoke("probe_adjacent_tavik_data", {{"paths", json::array()}})), "null");
}
