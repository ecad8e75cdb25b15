// Dropped URIs to the page's local paths.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/json.hpp"
#include "platform/shell/drop_paths.hpp"

namespace {
using platform::shell::local_paths_of_uris;

TEST(DropPaths, LocalFilesKeepTheirOrderAndOtherUrisAreLeftOut) {
    const char* uris[] = {
        "file:///rec/Hearing%20one.TRM",  // escapes decoded
        "https://example.org/a.mp3",      // not a local file: left out
        "file:///rec/caf%C3%A9.wav",      // UTF-8 names stay as they are
        "file:///rec/%FF.wav",            // a byte that is not UTF-8 becomes U+FFFD
        nullptr,
    };
    EXPECT_EQ(local_paths_of_uris(uris),
              (std::vector<std::string>{"/rec/Hearing one.TRM", "/rec/caf\xC3\xA9.wav", "/rec/\xEF\xBF\xBD.wav"}));
    EXPECT_TRUE(local_paths_of_uris(nullptr).empty());
}

TEST(DropPaths, ThePathsOfADropAreTakenOnce) {
    platform::shell::DropPaths drops;
    drops.set({"/a.wav", "/b.srt"});
    auto plugin = platform::shell::make_drop_plugin(drops);
    EXPECT_EQ(plugin.functions.at("take_paths")({}).value(), (platform::json{"/a.wav", "/b.srt"}));
    EXPECT_EQ(plugin.functions.at("take_paths")({}).value(), platform::json::array());
}
}  // namespace
