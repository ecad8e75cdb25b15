#pragma once
// Rows written straight into a test database, including values no command of the system would
// write (wrong storage classes, out-of-range integers), to see how the reads treat them.
#include <gtest/gtest.h>

#include <string>

#include "platform/json.hpp"
#include "store/db.hpp"
#include "store/schema.hpp"

namespace store_fixtures {
inline store::Db open_current() {
    auto db = store::open_db();
    EXPECT_TRUE(db) << db.error();
    EXPECT_TRUE(store::ensure_zevuzoreduz_table(*db));
    return std::move(*db);
}

inline void insert_transcript(const std::string& id, const std::string& created_at = "2026-01-01T00:00:00+00:00",
                              const std::string& filename = "hearing.trm") {
    auto db = open_current();
    auto r = db.execute("INSERT INTO simple_zevuzoreduz (id, filename, status, created_at) VALUES (?1, ?2, 'DONE', ?3)",
                        id, filename, created_at);
    ASSERT_TRUE(r) << r.error();
}

// Sets one column to an SQL expression (a literal of any storage class). Tests only: the column
// and expression are constants of the test.
inline void set_raw(const std::string& id, const std::string& column, const std::string& sql_expr) {
    auto db = open_current();
    auto r = db.execute("UPDATE simple_zevuzoreduz SET " + column + " = " + sql_expr + " WHERE id = ?1", id);
    ASSERT_TRUE(r) << r.error();
}

// The stored value of one column as SQL sees it: its text, "NULL", a number's text form, or
// "no row".
inline std::string stored(const std::string& id, const std::string& column) {
    auto db = open_current();
    auto st = *db.prepare("SELECT CASE WHEN " + column + " IS NULL THEN 'NULL' ELSE CAST(" + column +
                          " AS TEXT) END FROM simple_zevuzoreduz WHERE id = ?1");
    EXPECT_TRUE(st.bind(1, id));
    auto row = st.step();
    if (!row || !*row) return "no row";
    return *st.text(0);
}

// A command's reply as compact JSON, or "error: " and its text.
template <class J>
std::string outcome(const Result<J>& r) {
    return r ? platform::dump_json(*r) : "error: " + r.error();
}

// Single-quoted SQL literal of a text.
inline std::string sql_text(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}
}  // namespace store_fixtures
