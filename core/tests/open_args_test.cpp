/*
 * Checks how the arguments of a command line are sorted into files to open by extension. An
 * argument counts if its own text ends in the extension, and is then kept as written; failing
 * that, it is read as a URL and the decoded local path is tested instead. The tests are tables of
 * arguments and expected lists, the second one holding the stranger URLs.
 */
#include <gtest/gtest.h>

#include "core/open_args.hpp"

using core::collect_open_paths;
using Strings = std::vector<std::string>;

// Duplicates are judged on the final text, after conversion: a plain path and a URL with a query
// that decodes to it leave one entry.
TEST(OpenArgs, CommandLineScan) {
    struct Case { Strings argv; Strings tavik; Strings trm; const char* why; };
    const Case cases[] = {
        {{"/usr/bin/x.tavik", "/a/Hearing.TAVIK", "/b/c.tavik"}, {"/a/Hearing.TAVIK", "/b/c.tavik"}, {},
         "extension case-insensitive, text kept, order kept, program name never examined"},
        {{"p", "/a/b.tavik", "/a/b.tavik"}, {"/a/b.tavik"}, {}, "exact duplicates dropped"},
        {{"p", "/a/b c.tavik", "file:///a/b%20c.tavik?x=1"}, {"/a/b c.tavik"}, {}, "URL converting to the same path"},
        {{"p", "file:///a/b%20c.tavik"}, {"file:///a/b%20c.tavik"}, {}, "URL ending in the extension kept as text"},
        {{"p", "file:///a/b%20c.tavik#x"}, {"/a/b c.tavik"}, {}, "fragment: converted local path"},
        {{"p", "file://server/a.tavik#x"}, {}, {}, "another host dropped"},
        {{"p", "file://server/a.tavik"}, {"file://server/a.tavik"}, {}, "text itself ends with the extension"},
        {{"p", "file://localhost/r/x.trm?session=2"}, {}, {"/r/x.trm"}, "localhost host with a query"},
        {{"p", "--golden-run", "-x.trm"}, {}, {}, "flags never enter a list"},
        {{"p", ".trm"}, {}, {".trm"}, "only the extension"},
        {{"p", ""}, {}, {}, "empty argument never matches"},
        {{"p", "file:///r/a.trm?open=b.tavik"}, {"file:///r/a.trm?open=b.tavik"}, {"/r/a.trm"}, "one argument, both lists"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(collect_open_paths(c.argv, ".tavik"), c.tavik) << c.why;
        EXPECT_EQ(collect_open_paths(c.argv, ".trm"), c.trm) << c.why;
    }
}

// The scheme need not be file: what counts is a hierarchical path and a host that is empty or
// localhost. Dot segments are resolved, so /a/../b.trm becomes /b.trm.
TEST(OpenArgs, OpaqueAndOddUrls) {
    struct Case { const char* arg; Strings trm; };
    const Case cases[] = {
        {"x:foo.mp3", {}},                          // opaque path: not hierarchical, no match
        {"custom:/a/b.trm%3Fq", {}},                // decodes to "/a/b.trm?q", which does not end in ".trm"
        {"custom:/a/b%2Etrm", {"/a/b.trm"}},         // hierarchical non-special URL, decoded
        {"http://localhost/a/../b.trm#t", {"/b.trm"}},
        {"http://example.org/b.trm#t", {}},
    };
    for (const auto& c : cases) {
        // The leading "p" fills the program name's place, which is skipped; without it the
        // argument under test would not be looked at.
        EXPECT_EQ(collect_open_paths({"p", c.arg}, ".trm"), c.trm) << c.arg;
    }
}
