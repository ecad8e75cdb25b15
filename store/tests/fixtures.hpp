#pragma once
// Rows written straight into a test database, including values no command of the system would
// write (wrong storage classes, out-of-range integers), to see how the reads treat them.
#include <gtest/gtest.h>

#include <string>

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
