/*
 * Exercises the database wrapper against real SQLite files: typed reads, error texts, bound bytes,
 * rollback and the write lock between two connections. Each test makes its own temporary folder
 * and schema, so no state passes from one test to another. Error texts are compared whole, so a
 * change of wording fails here.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <sqlite3.h>

#include "store/db.hpp"
#include "tests/support/test_env.hpp"

using store::Db;

namespace {
// NOMUTEX drops SQLite's lock around the connection, so one connection must not be used by two
// threads at once. CREATE is needed because the temporary folder starts empty.
constexpr int kFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;

// The file name is fixed, so two calls with the same folder give two connections to one database;
// the lock test depends on that.
Db scratch_db(const std::string& dir) {
    auto db = Db::open(dir + "/t.db", kFlags);
    EXPECT_TRUE(db) << db.error();
    return std::move(*db);
}

// Selects one literal value and reads it with the reader named by `kind`.
std::string read_as(Db& db, const char* literal, const std::string& kind) {
    // The literal is pasted into the SQL so that SQLite itself picks the storage class. The alias
    // gives the column the name that the expected errors quote.
    auto st = db.prepare(std::string("SELECT ") + literal + " AS v");
    // Prepare and step failures come back without the "error: " prefix, which marks failures of
    // the reader alone.
    if (!st) return st.error();
    if (auto r = st->step_row(); !r) return r.error();
    auto show = [](auto r) -> std::string {
        if (!r) return "error: " + r.error();
        // Optional readers are told apart at compile time by has_value, since a plain number has
        // no such member and the branch would not compile for it.
        if constexpr (requires { r->has_value(); }) {
            if (!r->has_value()) return "none";
            return fmt::format("{}", **r);
        } else {
            return fmt::format("{}", *r);
        }
    };
    if (kind == "text") return show(st->text(0));
    if (kind == "opt_text") return show(st->opt_text(0));
    if (kind == "i64") return show(st->i64(0));
    if (kind == "i32") return show(st->i32(0));
    if (kind == "opt_i32") return show(st->opt_i32(0));
    if (kind == "f64") return show(st->f64(0));
    if (kind == "flag") return show(st->flag(0));
    return "unknown reader";
}
}  // namespace

TEST(Db, TypedReadsReportTheStoreTexts) {
    testing_support::TempDir dir;
    Db db = scratch_db(dir.path());
    struct Case { const char* literal; const char* reader; const char* expected; };
    // Both broken texts begin with the valid byte 61, hence index 1. There ff can never start a
    // sequence, while e2 82 starts a three-byte one that lacks its last byte.
    const Case cases[] = {
        {"'abc'", "text", "abc"},
        {"NULL", "text", "error: Invalid column type Null at index: 0, name: v"},      // NULL is not text
        {"NULL", "opt_text", "none"},                                                // optional read: absent
        {"12", "text", "error: Invalid column type Integer at index: 0, name: v"},   // no silent conversion
        {"x'61'", "text", "error: Invalid column type Blob at index: 0, name: v"},
        {"CAST(x'61ff62' AS TEXT)", "text",                                          // stored bytes not UTF-8
         "error: Conversion error from type Text at index: 0, invalid utf-8 sequence of 1 bytes from index 1"},
        {"CAST(x'61e282' AS TEXT)", "text",                                          // text ends inside a sequence
         "error: Conversion error from type Text at index: 0, incomplete utf-8 byte sequence from index 1"},
        {"2147483647", "i32", "2147483647"},
        {"2147483648", "i32", "error: Integer 2147483648 out of range at index 0"},  // 64-bit value, 32-bit field
        {"-2147483649", "opt_i32", "error: Integer -2147483649 out of range at index 0"},
        {"1.5", "i64", "error: Invalid column type Real at index: 0, name: v"},
        {"7", "f64", "7"},                                                            // integers widen to real
        {"'7'", "f64", "error: Invalid column type Text at index: 0, name: v"},
        {"2", "flag", "true"},                                                       // any non-zero integer is true
        {"0", "flag", "false"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_as(db, c.literal, c.reader), c.expected) << c.literal << " " << c.reader;
}

TEST(Db, StatementsReportSqliteTexts) {
    testing_support::TempDir dir;
    Db db = scratch_db(dir.path());
    ASSERT_TRUE(db.exec_batch("CREATE TABLE t (id TEXT PRIMARY KEY, v TEXT)"));
    EXPECT_EQ(db.prepare("SELECT * FROM nope").error(), "no such table: nope");
    auto st = *db.prepare("SELECT v FROM t WHERE id = ?1");
    // The table is still empty, so the query is valid but step_row, which demands a row, fails.
    ASSERT_TRUE(st.bind_all("missing"));
    EXPECT_EQ(st.step_row().error(), "Query returned no rows");
    EXPECT_EQ(db.execute("SELECT 1").error(), "Execute returned results - did you mean to call query?");
    // The value returned is the number of rows changed. Repeating the same insert then hits the
    // primary key.
    EXPECT_EQ(db.execute("INSERT INTO t VALUES (?1, ?2)", "a", "b").value(), 1);
    EXPECT_EQ(db.execute("INSERT INTO t VALUES (?1, ?2)", "a", "b").error(), "UNIQUE constraint failed: t.id");
}

TEST(Db, BoundTextIsStoredByteForByte) {
    testing_support::TempDir dir;
    Db db = scratch_db(dir.path());
    ASSERT_TRUE(db.exec_batch("CREATE TABLE t (v TEXT)"));
    // A quote, a NUL byte and non-ASCII text: values never become SQL text.
    const std::string value = std::string("it's '); DROP TABLE t; --\0 \xC3\xA9", 30);
    // The length of 30 counts 29 written bytes and the literal's closing NUL. Without it the
    // string would end at the inner NUL, after 25 bytes.
    ASSERT_TRUE(db.execute("INSERT INTO t VALUES (?1)", value));
    auto st = *db.prepare("SELECT v FROM t");
    ASSERT_TRUE(st.step_row());
    EXPECT_EQ(st.text(0).value(), value);
}

TEST(Db, TransactionRollsBackUnlessCommitted) {
    testing_support::TempDir dir;
    Db db = scratch_db(dir.path());
    ASSERT_TRUE(db.exec_batch("CREATE TABLE t (v INTEGER)"));
    {
        // This guard leaves its scope without a commit, which must undo the insert of 1 and end
        // the transaction, or the next begin would fail.
        auto tx = db.begin_immediate();
        ASSERT_TRUE(tx);
        ASSERT_TRUE(db.execute("INSERT INTO t VALUES (1)"));
    }
    {
        auto tx = *db.begin_immediate();
        ASSERT_TRUE(db.execute("INSERT INTO t VALUES (2)"));
        ASSERT_TRUE(tx.commit());
    }
    // Joining all the rows shows both outcomes at once: a lost rollback would give 1 as well as 2.
    auto st = *db.prepare("SELECT group_concat(v) FROM t");
    ASSERT_TRUE(st.step_row());
    EXPECT_EQ(st.text(0).value(), "2");
}

TEST(Db, SecondWriterWaitsThenReportsLocked) {
    testing_support::TempDir dir;
    Db a = scratch_db(dir.path());
    Db b = scratch_db(dir.path());
    ASSERT_TRUE(a.exec_batch("PRAGMA journal_mode=WAL; CREATE TABLE t (v INTEGER)"));
    // The guard lives to the end of the test, so the first connection still holds the write lock
    // when the second asks for it. WAL lets readers go on beside a writer but allows one writer at
    // a time.
    auto tx = *a.begin_immediate();
    // A short wait keeps the test quick; the lock is never released, so any timeout would end in
    // the same error.
    ASSERT_TRUE(b.set_busy_timeout_ms(20));
    EXPECT_EQ(b.begin_immediate().error(), "database is locked");
}
