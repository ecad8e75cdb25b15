#pragma once
// A private home whose cloud address is a fresh fake service, the application's dispatcher, and a
// stand-in browser opener that records what it was asked to open.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "platform/text.hpp"
#include "store/db.hpp"
#include "store/user_settings.hpp"
#include "tests/fakes/fake_merrow.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/harness.hpp"

namespace merrow_test {
using platform::json;

inline std::string error_of(const Result<json>& r) { return r ? "ok: " + r->dump() : r.error(); }

struct MerrowTest : ::testing::Test {
    testing_support::TempHome home;
    fakes::FakeMerrow fake;
    testing_support::ScopedEnv base{"MERROW_BASE_URL", fake.base_url()};
    testing_support::FakePrograms programs;
    testing_support::TempDir out;
    testing_support::Harness app;

    // The opener writes each call's arguments as one line; `exit_code` is what it then exits with.
    void install_opener(int exit_code = 0) {
        programs.add("xdg-open", "printf '%s\\n' \"$*\" >> '" + opened_log() + "'\nexit " + std::to_string(exit_code));
    }
    std::string opened_log() const { return out.path() + "/opened.txt"; }
    std::vector<std::string> opened() const {
        std::vector<std::string> lines;
        std::ifstream in(opened_log());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // A key left in the column as clear text, as rows written before the secret service held it.
    void key_in_column(const std::string& key) {
        auto db = store::open_db();
        ASSERT_TRUE(db);
        ASSERT_TRUE(store::ensure_user_settings_table(*db));
        auto ran = db->execute("INSERT INTO user_settings (id, userId, merrowApiKey) VALUES ('row', 'local_user', ?1)", key);
        ASSERT_TRUE(ran) << ran.error();
    }
    // The column as the database holds it ("NULL" for none, "no row" without the row).
    std::string key_column() {
        auto db = store::open_db();
        auto st = db->prepare("SELECT COALESCE(merrowApiKey, 'NULL') FROM user_settings WHERE userId = 'local_user'");
        if (!st) return st.error();
        auto row = st->step();
        if (!row || !*row) return "no row";
        return st->text(0).value_or("unreadable");
    }
};
}  // namespace merrow_test
