// The application menu's table, its activations and the enabling command, against a menu host that
// records what the core asked of it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <tuple>

#include "desktop/hooks.hpp"
#include "desktop/menu.hpp"
#include "desktop/tests/test_files.hpp"
#include "tests/support/harness.hpp"

namespace {
using platform::json;
using platform::MenuEntryKind;
using testing_support::Harness;

// Keeps the table and callback from the last accepted set_menu_bar, so a test can play the user by
// calling activate itself. It takes any id and filters nothing: what lands in enabled is exactly
// what the core chose to send.
struct FakeMenus : platform::MenuHost {
    std::vector<platform::Submenu> menus;
    platform::MenuActivated activate;
    std::vector<std::tuple<std::string, std::string, bool>> enabled;  // window, id, on
    std::string refuse;  // a non-empty text fails set_menu_bar with it
    Status set_menu_bar(std::vector<platform::Submenu> m, platform::MenuActivated on_activate) override {
        // The refusal comes before anything is stored, so after it menus is still empty and
        // activate still holds no callback to call.
        if (!refuse.empty()) return fail(refuse);
        menus = std::move(m);
        activate = std::move(on_activate);
        return {};
    }
    Status set_enabled(std::string_view window, std::string_view id, bool on) override {
        // The views are copied into strings because the record is read after the call has
        // returned, when the caller's text may be gone.
        enabled.emplace_back(std::string(window), std::string(id), on);
        return {};
    }
};

// One line per entry: "File | item file-upload | Open… | CmdOrCtrl+U | on".
std::vector<std::string> lines(const std::vector<platform::Submenu>& menus) {
    std::vector<std::string> out;
    for (const auto& m : menus)
        for (const auto& e : m.entries) {
            const char* kind = e.kind == MenuEntryKind::Item ? "item" : e.kind == MenuEntryKind::Separator ? "---" : "predefined";
            // Empty fields still print their separators: a separator entry with no id, label or
            // accelerator gives "File | ---  |  |  | on".
            out.push_back(m.label + " | " + kind + " " + e.id + " | " + e.label + " | " + e.accelerator + " | " +
                          (e.enabled ? "on" : "off"));
        }
    return out;
}

TEST(ApplicationMenu, LabelsIdsAcceleratorsAndEnablingAreTheOnesTheInterfaceKnows) {
    // Close Transcript is the one entry that starts off; the enabling command tested below
    // switches it.
    const std::vector<std::string> expected = {
        "File | item file-upload | Open\u2026 | CmdOrCtrl+U | on",
        "File | item file-open-audio | Open Audio\u2026 | CmdOrCtrl+O | on",
        "File | item file-open-tavik | Open TAVIK Package\u2026 | CmdOrCtrl+Shift+O | on",
        "File | ---  |  |  | on",
        "File | item file-close-transcript | Close Transcript | CmdOrCtrl+W | off",
        "Edit | predefined  | Undo |  | on",
        "Edit | predefined  | Redo |  | on",
        "Edit | ---  |  |  | on",
        "Edit | predefined  | Cu&t |  | on",
        "Edit | predefined  | &Copy |  | on",
        "Edit | predefined  | &Paste |  | on",
        "Edit | predefined  | Select &All |  | on",
        "View | item view-transcripts | Zevuzoreduz |  | on",
        "View | item view-recipes | Recipes |  | on",
        "View | item view-settings | Settings |  | on",
        "View | ---  |  |  | on",
        "View | item view-shortcuts | Keyboard Shortcuts |  | on",
        "View | ---  |  |  | on",
        "View | item view-fullscreen | Toggle Full Screen | F11 | on",
        "Window | predefined  | &Minimize |  | on",
    };
    EXPECT_EQ(lines(desktop::application_menu()), expected);
}

class MenuCommands : public ::testing::Test {
protected:
    // The host has to be managed before the menu is built, since building is given only the app
    // and must find the host there.
    void attach() {
        h.app().manage<platform::MenuHost>(host);
        ASSERT_TRUE(desktop::build_and_attach_menu(h.app()));
    }
    Harness h;
    // Shared, so the test can go on reading the same fake that it hands to the app.
    std::shared_ptr<FakeMenus> host = std::make_shared<FakeMenus>();
};

TEST_F(MenuCommands, EveryCustomItemTellsTheWindowWhoseMenuWasUsedItsId) {
    attach();
    for (const char* id : {"file-upload", "file-open-audio", "file-open-tavik", "file-close-transcript", "view-transcripts",
                           "view-recipes", "view-settings", "view-shortcuts", "view-fullscreen"})
        host->activate("main", id);
    host->activate("main", "something-else");  // not one of ours: nothing is sent
    host->activate("transcript-t1", "file-open-audio");
    // Keeps the payloads in the order they were sent, so the comparisons below also catch a
    // duplicate, a missing id or a changed order.
    auto actions = [&](const std::string& window) {
        std::vector<json> sent;
        for (const auto& [event, payload] : h.events_to(window))
            if (event == "menu-action") sent.push_back(payload);
        return sent;
    };
    // Nine ids and no tenth: "something-else" or the transcript window's activation would show up
    // here as an extra element.
    EXPECT_EQ(actions("main"), (std::vector<json>{"file-upload", "file-open-audio", "file-open-tavik", "file-close-transcript",
                                                  "view-transcripts", "view-recipes", "view-settings", "view-shortcuts",
                                                  "view-fullscreen"}));
    // one dialog: the transcript window's "Open Audio…" reaches that window alone
    EXPECT_EQ(actions("transcript-t1"), (std::vector<json>{"file-open-audio"}));
    EXPECT_EQ(actions(""), std::vector<json>{}) << "no menu action goes to every window";
}

TEST_F(MenuCommands, OnlyTheCloseItemChangesItsEnabling) {
    attach();
    struct Case {
        const char* id;
        bool enabled;
        // Whether the host must see a set_enabled call; the command has to succeed with a null
        // reply either way.
        bool reaches_menu;
    };
    // The rows share one host, so its record grows from row to row: 1, 2, 3 entries, then still 3
    // after the last two.
    const Case cases[] = {
        {"file-close-transcript", true, true},
        {"file-close-transcript", true, true},  // the same value again is harmless
        {"file-close-transcript", false, true},
        {"view-recipes", false, false},  // accepted, and leaves every item as it was
        {"no-such-item", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::size_t before = host->enabled.size();
        auto reply = h.invoke_from("main", "menu_set_item_enabled", {{"id", c.id}, {"enabled", c.enabled}});
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_TRUE(reply->is_null());
        // This must stop the test on a mismatch, because back() below needs an entry, and one
        // added by this very row.
        ASSERT_EQ(host->enabled.size(), before + (c.reaches_menu ? 1 : 0));
        if (c.reaches_menu) {
            EXPECT_EQ(host->enabled.back(), std::make_tuple(std::string("main"), std::string(c.id), c.enabled));
        }
    }
}

TEST_F(MenuCommands, EachWindowEnablesTheCloseItemForItsOwnPage) {
    attach();
    // a transcript window shows a transcript; the main window, back on the list, does not
    ASSERT_TRUE(h.invoke_from("transcript-t1", "menu_set_item_enabled", {{"id", "file-close-transcript"}, {"enabled", true}}));
    ASSERT_TRUE(h.invoke_from("main", "menu_set_item_enabled", {{"id", "file-close-transcript"}, {"enabled", false}}));
    using Set = std::tuple<std::string, std::string, bool>;
    // Comparing the whole record shows that each call reached its own window once and that neither
    // value spilled over to the other.
    EXPECT_EQ(host->enabled, (std::vector<Set>{{"transcript-t1", "file-close-transcript", true}, {"main", "file-close-transcript", false}}));
}

// attach() is not used here because it asserts that building succeeds.
TEST_F(MenuCommands, AMenuThatCannotBeBuiltRegistersNoHandles) {
    host->refuse = "no menu bar here";
    h.app().manage<platform::MenuHost>(host);
    // The host's own error text comes through unchanged.
    EXPECT_EQ(desktop::build_and_attach_menu(h.app()).error(), "no menu bar here");
    EXPECT_FALSE(h.app().has_state("MenuHandles"));
    // the command is then refused by the dispatcher before it runs
    auto reply = h.invoke("menu_set_item_enabled", {{"id", "file-close-transcript"}, {"enabled", true}});
    EXPECT_FALSE(reply);
    // The fake records every set_enabled call, so an empty list proves that the refused command
    // never got as far as the host.
    EXPECT_TRUE(host->enabled.empty());
}

// Unlike the refusal above, no MenuHost is managed at all; the outcome must be the same, an error
// and no MenuHandles state.
TEST(MenuHeadless, WithoutAMenuFacilityAttachingFails) {
    Harness h;
    EXPECT_FALSE(desktop::build_and_attach_menu(h.app()));
    EXPECT_FALSE(h.app().has_state("MenuHandles"));
}
}  // namespace
