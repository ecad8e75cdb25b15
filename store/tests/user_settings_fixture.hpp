#pragma once
// Helpers shared by the user-settings tests: a private home with the application, direct looks
// at the database, and environment variables set only for a test's lifetime.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/json.hpp"
#include "platform/uuid.hpp"
#include "store/db.hpp"
#include "store/paths.hpp"
#include "store/user_settings.hpp"
#include "tests/support/harness.hpp"
#include "tests/support/scoped_env.hpp"

namespace settings_test {
using platform::json;

using testing_support::ScopedEnv;

// The entry as the desktop's own tool finds it, or nullopt when it finds none.
inline std::optional<std::string> secret_tool_lookup(const std::string& column, const std::string& db_path) {
    std::string command = "secret-tool lookup application Kestrin user local_user column " + column + " database '" +
                          std::filesystem::weakly_canonical(db_path).string() + "' 2>/dev/null";
    return testing_support::command_output(command);
}

// A private home without the token variables, and the application's dispatcher.
struct SettingsTest : ::testing::Test {
    testing_support::TempHome home;
    ScopedEnv no_replicate{"REPLICATE_API_TOKEN", std::nullopt};
    ScopedEnv no_hf{"HF_TOKEN", std::nullopt};
    testing_support::Harness app;

    // Every test starts with the current, empty settings table.
    void SetUp() override {
        auto d = db();
        auto table = store::ensure_user_settings_table(d);
        ASSERT_TRUE(table) << table.error();
    }

    store::Db db() {
        auto db = store::open_db();
        EXPECT_TRUE(db) << db.error();
        return std::move(*db);
    }
    // Runs fixed test SQL on the database.
    void sql(const std::string& batch) {
        auto d = db();
        auto ran = d.exec_batch(batch);
        ASSERT_TRUE(ran) << ran.error() << " in " << batch;
    }
    // The first column of the first row as text ("NULL" for NULL), or "no row".
    std::string query(const std::string& select) {
        auto d = db();
        auto st = d.prepare(select);
        if (!st) return "error: " + st.error();
        auto row = st->step();
        if (!row) return "error: " + row.error();
        if (!*row) return "no row";
        if (st->column_type(0) == store::ColumnType::Null) return "NULL";
        auto text = st->text(0);
        return text ? *text : std::to_string(*st->i64(0));
    }
    std::string db_path() { return *store::resolve_db_path(); }
    // True when the bytes occur anywhere in the database file or its write-ahead log.
    bool database_holds(const std::string& bytes) {
        for (const char* suffix : {"", "-wal"}) {
            std::ifstream in(db_path() + suffix, std::ios::binary);
            std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (content.find(bytes) != std::string::npos) return true;
        }
        return false;
    }
    json settings_reply() {
        auto reply = app.invoke("get_user_settings");
        EXPECT_TRUE(reply) << reply.error();
        return reply ? *reply : json();
    }
    static json defaults() { return json(store::user_settings_table().to_json(store::UserSettings{})); }
};
}  // namespace settings_test
