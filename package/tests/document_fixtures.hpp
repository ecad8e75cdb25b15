#pragma once
// The live-document tests' small fixtures: a generated tone, a transcript on a recording, a sync
// that must succeed.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <string>

#include "package/document_sync.hpp"
#include "store/tests/fixtures.hpp"
#include "tests/support/fake_programs.hpp"

namespace package_tests {
// One second of a sine at `frequency`, 16 kHz, on `channels` channels.
inline std::string tone(const std::string& path, int frequency = 440, int channels = 1) {
    EXPECT_TRUE(testing_support::command_output(
        fmt::format("mkdir -p \"$(dirname '{}')\" && ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=frequency={}:duration=1 "
                    "-ac {} -ar 16000 '{}'", path, frequency, channels, path)));
    return path;
}

// A transcript whose source is the given file.
inline void transcript_on(const std::string& id, const std::string& audio, const std::string& filename = "hearing.wav") {
    store_fixtures::insert_transcript(id, "2026-01-01T00:00:00+00:00", filename);
    store_fixtures::set_raw(id, "source_file_path", store_fixtures::sql_text(audio));
}

// The document path of a sync that must succeed.
inline std::string synced(const std::string& id) {
    auto path = tavik_document::sync_tavik_document_for_transcript(id);
    EXPECT_TRUE(path) << id << ": " << path.error();
    return path.value_or("");
}
}  // namespace package_tests
