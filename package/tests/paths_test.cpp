/*
 * Checks how paths are split and rebuilt as plain text. One table sends each path through the
 * functions for name, stem, parent, extension and replaced extension, so the five answers for one
 * path can be read side by side. The second test uses names that are not valid UTF-8 and shows
 * which functions pass the bytes on, which refuse them and which replace them.
 */
#include <gtest/gtest.h>

#include "package/paths.hpp"
#include "platform/files.hpp"

using namespace tavik_package;

TEST(PackagePaths, Parts) {
    // A null name, stem or ext stands for "no value". The parent and tavik fields are compared as
    // they are and so must not be null; a path without a parent has "" there.
    struct Case { const char* path; const char* name; const char* stem; const char* parent; const char* tavik; const char* ext; };
    const Case cases[] = {
        {"/a/hearing.part1.mp3", "hearing.part1.mp3", "hearing.part1", "/a", "/a/hearing.part1.tavik", "mp3"},  // last extension only
        {"out.", "out.", "out", "", "out.tavik", nullptr},                       // an empty extension is replaced too
        {"/a/.hidden", ".hidden", ".hidden", "/a", "/a/.hidden.tavik", nullptr},  // a leading dot is no extension
        {"/a/dir/", "dir", "dir", "/a", "/a/dir.tavik", nullptr},                // a trailing "/" is passed over
        {"/a/b/.", "b", "b", "/a", "/a/b.tavik", nullptr},                        // so is a trailing "."
        {"/a/..", nullptr, nullptr, "/a", "/a/..", nullptr},                      // ".." names no file
        {"/", nullptr, nullptr, "", "/", nullptr},                                // nor does the root
        {"", nullptr, nullptr, "", "", nullptr},                                  // nor nothing
        {"x.tar.gz", "x.tar.gz", "x.tar", "", "x.tar.tavik", "gz"},               // bare name: empty parent
        {"/b", "b", "b", "/", "/b.tavik", nullptr},
        {"/c/out.TAVIK", "out.TAVIK", "out", "/c", "/c/out.tavik", "TAVIK"},      // the extension keeps its case
    };
    for (const auto& c : cases) {
        // The null check comes first because building a std::string from a null pointer is
        // undefined.
        EXPECT_EQ(path_file_name(c.path), c.name ? std::optional<std::string>(c.name) : std::nullopt) << c.path;
        EXPECT_EQ(path_stem(c.path), c.stem ? std::optional<std::string>(c.stem) : std::nullopt) << c.path;
        EXPECT_EQ(path_parent(c.path), c.parent) << c.path;
        // The new extension is given without its dot. A path that names no file, such as "/a/..",
        // comes back unchanged.
        EXPECT_EQ(path_with_extension(c.path, "tavik"), c.tavik) << c.path;
        EXPECT_EQ(path_extension(c.path), c.ext ? std::optional<std::string>(c.ext) : std::nullopt) << c.path;
    }
}

TEST(PackagePaths, TextsAreUtf8) {
    EXPECT_EQ(path_stem("/a/x\xff.mp3"), "x\xff") << "the stem is bytes";
    EXPECT_FALSE(path_utf8_stem("/a/x\xff.mp3")) << "the UTF-8 stem refuses it";
    EXPECT_EQ(path_utf8_stem("/a/h\xc3\xa9.mp3"), "h\xc3\xa9");
    EXPECT_EQ(path_join("/a", "x\xff.tavik"), "/a/x\xEF\xBF\xBD.tavik") << "U+FFFD in place of the bad byte";
    EXPECT_EQ(path_join("", "x.tavik"), "x.tavik");
    EXPECT_EQ(path_utf8_stem("/a/dir/"), "dir") << "unlike the audio operations' stem, a trailing \"/\" is passed over";
    EXPECT_FALSE(platform::usable_stem("/a/dir/"));
}
