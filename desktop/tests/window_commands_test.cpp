// Transcript windows through a window host that records what it was asked.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop/tests/test_files.hpp"
#include "tests/support/harness.hpp"

namespace {
using platform::json;
using testing_support::Harness;

// Stands in for the shell's window host: each accepted open_or_focus call becomes one joined
// string, so a case can compare label, title and route at once. The other overrides do nothing,
// and has_window reports that no window exists.
struct FakeWindows : platform::WindowHost {
    std::vector<std::string> opened;  // "label | title | route"
    // While this is not empty, open_or_focus fails with it and records nothing, which drives the
    // command's error path.
    std::string refuse;
    bool has_window(std::string_view) override { return false; }
    void show(std::string_view) override {}
    void focus(std::string_view) override {}
    void maximize(std::string_view) override {}
    void unminimize(std::string_view) override {}
    Status open_or_focus(std::string_view label, std::string_view title, std::string_view route) override {
        if (!refuse.empty()) return fail(refuse);
        opened.push_back(std::string(label) + " | " + std::string(title) + " | " + std::string(route));
        return {};
    }
};

TEST(TranscriptWindows, LabelTitleAndRouteComeFromTheIdAndTitle) {
    Harness h;
    FakeWindows windows;
    // The app is handed the address of a local that is destroyed before the harness, so the test
    // takes it back at its end.
    h.app().set_window_host(&windows);
    struct Case {
        json args;
        const char* opened;
    };
    const Case cases[] = {
        {{{"transcriptId", "t-1"}, {"title", "R v Smith"}}, "transcript-t-1 | R v Smith | /zevuzoreduz/t-1"},
        {{{"transcriptId", "t-1"}}, "transcript-t-1 | TAVIK | /zevuzoreduz/t-1"},                    // no title: "TAVIK"
        {{{"transcriptId", "t-1"}, {"title", nullptr}}, "transcript-t-1 | TAVIK | /zevuzoreduz/t-1"},  // null likewise
        {{{"transcriptId", "t-1"}, {"title", ""}}, "transcript-t-1 |  | /zevuzoreduz/t-1"},            // empty is a title
    };
    for (const Case& c : cases) {
        auto reply = h.invoke("open_transcript_in_new_window", c.args);
        // Leaves the test on an error reply, before back() is read for a call that recorded
        // nothing.
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_TRUE(reply->is_null());
        EXPECT_EQ(windows.opened.back(), c.opened);
    }
    windows.refuse = "window label is not valid";
    EXPECT_EQ(desktop_test::error_of(h.invoke("open_transcript_in_new_window", {{"transcriptId", "x"}})),
              "window label is not valid");
    h.app().set_window_host(nullptr);
}

// No host is set here: the command is expected to find a null one and answer its own error before
// reading an argument.
TEST(TranscriptWindows, WithoutAShellTheCommandFails) {
    Harness h;
    EXPECT_EQ(desktop_test::error_of(h.invoke("open_transcript_in_new_window", {{"transcriptId", "x"}})),
              "windows are not available in this run");
}
}  // namespace
