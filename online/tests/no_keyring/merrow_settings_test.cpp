// The synchronous cloud commands: the base-address override, the key without a stored one, and
// the browser opener.
#include "online/merrow_base.hpp"
#include "online/tests/merrow_fixture.hpp"

using merrow_test::error_of;
using merrow_test::json;
using merrow_test::MerrowTest;

namespace {
// One command through tavik-invoke, as a person checking by hand would run it.
std::string invoke_tool(const std::string& name, const json& args = json::object()) {
    // The arguments go to a shell between single quotes, so neither the name nor the JSON may hold
    // a single quote.
    auto out = testing_support::command_output("'" + testing_support::build_path("core/tavik-invoke") + "' " + name +
                                               " '" + args.dump() + "'");
    // "failed" matches no expected text, so a tool that could not run fails the comparison.
    return out.value_or("failed");
}

// Reads the stored override past the commands, so a test can tell what is held from what is
// answered. A null column reads as "NULL", and a store error comes back as its text.
std::string base_column() {
    auto db = store::open_db();
    if (!db || !store::ensure_user_settings_table(*db)) return "store failed";
    auto url = store::read_merrow_base_url(*db);
    if (!url) return url.error();
    return url->value_or("NULL");
}

TEST_F(MerrowTest, BaseAddressOverrideThroughTheTool) {
    testing_support::ScopedEnv no_env("MERROW_BASE_URL", std::nullopt);
    // Each call is its own run of the tool, so the value read back has passed through the store
    // and not through memory. The newline is part of what the tool prints.
    EXPECT_EQ(invoke_tool("merrow_set_base_url", {{"url", "http://127.0.0.1:9///"}}), "null\n");
    EXPECT_EQ(invoke_tool("merrow_get_base_url"), "\"http://127.0.0.1:9\"\n");
    EXPECT_EQ(base_column(), "http://127.0.0.1:9") << "held without its slashes";

    // Nothing is left of "/" once its trailing slashes are cut, so it removes the override just as
    // an empty text does.
    EXPECT_EQ(invoke_tool("merrow_set_base_url", {{"url", "/"}}), "null\n");
    EXPECT_EQ(base_column(), "NULL");
    EXPECT_EQ(invoke_tool("merrow_get_base_url"), "\"" + online::merrow_production_url() + "\"\n");

    testing_support::ScopedEnv env("MERROW_BASE_URL", "https://env.example/");
    EXPECT_EQ(invoke_tool("merrow_set_base_url", {{"url", "https://own.example"}}), "null\n");
    EXPECT_EQ(base_column(), "https://own.example") << "the column is written though the environment wins";
    EXPECT_EQ(invoke_tool("merrow_get_base_url"), "\"https://env.example\"\n");
}

TEST_F(MerrowTest, ClearingTheOverrideInANewRow) {
    for (const char* url : {"", "///"}) {
        // A new home on each turn, so both texts meet a store without a settings row.
        testing_support::TempHome fresh;
        ASSERT_TRUE(app.invoke("merrow_set_base_url", {{"url", url}}));
        EXPECT_EQ(base_column(), "NULL") << "a row created with no override for \"" << url << "\"";
    }
}

TEST_F(MerrowTest, NoKeyStored) {
    EXPECT_EQ(error_of(app.invoke("merrow_get_api_key")), "ok: null");
    // Without a keyring a disconnect cannot tell that no key is kept there, and says so.
    EXPECT_TRUE(error_of(app.invoke("merrow_clear_api_key"))
                    .starts_with("This device's key was cleared here, but it could not be removed from the desktop's keyring"));
    EXPECT_EQ(key_column(), "no row") << "clearing creates no row";
    // Written straight into the column, without the keyring, as the other tests here do.
    key_in_column("mk_plain_legacy");
    EXPECT_EQ(error_of(app.invoke("merrow_get_api_key")), "ok: \"mk_plain_legacy\"") << "a clear-text key is still read";
}

TEST_F(MerrowTest, OpenBrowserHandsOverWebAddressesOnly) {
    install_opener();
    struct Case { std::string url; std::string outcome; const char* proves; };
    const Case cases[] = {
        {"https://app.example/dashboard/settings/billing?x=1&y=2", "ok: null", "an https page, unchanged"},
        {"http://127.0.0.1:9/link?code=A B", "ok: null", "http too, unencoded as given"},
        {"file:///etc/passwd", "Could not open browser: only http and https addresses are opened", "a local file"},
        {"javascript:alert(1)", "Could not open browser: only http and https addresses are opened", "a script address"},
        {"--help", "Could not open browser: only http and https addresses are opened", "not an address"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(app.invoke("merrow_open_browser", {{"url", c.url}})), c.outcome) << c.proves;
    // Comparing the whole list also shows that the three refused addresses never reached the
    // opener.
    EXPECT_EQ(opened(), (std::vector<std::string>{cases[0].url, cases[1].url})) << "the opener waited for, one call each";

    // The opener now exits with status 4, which must come back as an error rather than count as
    // opened.
    install_opener(4);
    EXPECT_EQ(error_of(app.invoke("merrow_open_browser", {{"url", "https://app.example"}})),
              "Could not open browser: xdg-open exited unsuccessfully (exit status: 4)");
    // With no opener on the search path the launch itself fails, and the system's "no such file"
    // error is reported instead of an exit status.
    testing_support::FakePrograms none(testing_support::FakePrograms::Path::Only);
    EXPECT_EQ(error_of(app.invoke("merrow_open_browser", {{"url", "https://app.example"}})),
              "Could not open browser: No such file or directory (os error 2)");
}
}  // namespace
