#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/assets/assets.hpp"

using platform::assets::Asset;
using platform::assets::resolve_request;

namespace {
const Asset kTable[] = {
    {"/index.html", "<html>"},
    {"/assets/index-abc.js", "js"},
    {"/assets/a b.css", "css"},
    {"/golden-request.json", "{}"},
};

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

TEST(Assets, RequestPathsResolveByTheInterfaceRules) {
    struct Case { const char* request; const char* served; };
    const Case cases[] = {
        {"/", "/index.html"},                                  // the root is the entry document
        {"", "/index.html"},                                   // an empty path is the root
        {"/assets/index-abc.js", "/assets/index-abc.js"},      // a table hit
        {"/assets/index-abc.js?v=3", "/assets/index-abc.js"},  // the query string is ignored
        {"/golden-request.json#x", "/golden-request.json"},    // so is a fragment
        {"/assets/a%20b.css", "/assets/a b.css"},              // escapes are decoded before the lookup
        {"/zevuzoreduz/3f2a-11", "/index.html"},               // a route without extension gets the entry document
        {"/zevuzoreduz/", "/index.html"},                      // also with a trailing slash
        {"/settings/user?tab=2", "/index.html"},               // a route with a query
        {"/assets/missing.js", nullptr},                       // a missing file with an extension is a miss
        {"/favicon.ico", nullptr},                             // even at the top level
        {"/assets.v2/route", "/index.html"},                   // a dot in an earlier segment does not count
    };
    for (const auto& c : cases) {
        const Asset* a = resolve_request(kTable, c.request);
        if (!c.served) {
            EXPECT_EQ(a, nullptr) << c.request;
        }
        else {
            ASSERT_NE(a, nullptr) << c.request;
            EXPECT_EQ(a->path, c.served) << c.request;
        }
    }
}

TEST(Assets, MimeTypesByExtension) {
    struct Case { const char* path; const char* mime; };
    const Case cases[] = {
        {"/index.html", "text/html"},
        {"/assets/index-1.js", "text/javascript"},                // modules
        {"/assets/perfAggregator.worker-9.js", "text/javascript"}, // workers load as scripts too
        {"/assets/x.MJS", "text/javascript"},                      // extension case does not matter
        {"/assets/index-1.css", "text/css"},
        {"/golden-request.json", "application/json"},
        {"/fonts/a.woff2", "font/woff2"},
        {"/proofreader-sample.mp3", "audio/mpeg"},
        {"/icon.svg", "image/svg+xml"},
        {"/blob.bin", "application/octet-stream"},                 // anything unknown is plain bytes
        {"/LICENSE", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::assets::mime_type_for(c.path), c.mime) << c.path;
}

// The executable carries exactly the files of the interface build it was configured with.
TEST(Assets, EmbeddedTableMatchesTheBuildOutput) {
    namespace fs = std::filesystem;
    const fs::path root = TAVIK_ASSET_ROOT;
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        std::string key = "/" + fs::relative(entry.path(), root).generic_string();
        const Asset* a = resolve_request(platform::assets::embedded_assets(), key);
        ASSERT_NE(a, nullptr) << key;
        EXPECT_EQ(a->path, key);
        EXPECT_EQ(a->bytes, read_file(entry.path())) << key;
    }
    EXPECT_EQ(platform::assets::embedded_assets().size(), files);
}
