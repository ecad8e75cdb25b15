#pragma once
// A thin owner of SQLite connections and statements. Every failure comes back as the text the
// store reports to the interface: SQLite's own message for engine errors, and the fixed texts
// below for values that do not fit the field reading them. SQL text is always a constant; values
// only ever travel as bound parameters.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace store {
// Text of a statement that had to yield a row and yielded none.
inline constexpr const char* kNoRows = "Query returned no rows";

enum class ColumnType { Null, Integer, Real, Text, Blob };
// "Null", "Integer", "Real", "Text", "Blob".
const char* column_type_name(ColumnType type);

class Statement {
public:
    Statement(sqlite3* db, sqlite3_stmt* stmt);
    Statement(Statement&&) noexcept = default;
    Statement& operator=(Statement&&) noexcept = default;

    // Parameters are numbered from 1.
    Status bind(int index, std::nullptr_t);
    Status bind(int index, std::int64_t value);
    Status bind(int index, int value) { return bind(index, std::int64_t{value}); }
    Status bind(int index, double value);
    Status bind(int index, bool value) { return bind(index, std::int64_t{value ? 1 : 0}); }
    Status bind(int index, std::string_view text);
    Status bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Status bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    template <class T>
    Status bind(int index, const std::optional<T>& value) {
        return value ? bind(index, *value) : bind(index, nullptr);
    }
    // Binds the values to parameters 1..N in order.
    template <class... Ts>
    Status bind_all(const Ts&... values) {
        int index = 0;
        Status status;
        ((status = status ? bind(++index, values) : status), ...);
        return status;
    }

    // Advances; true when a row is ready to read.
    Result<bool> step();
    // Advances to a row that must exist ("Query returned no rows" otherwise).
    Status step_row();
    // Runs a statement that yields no rows to completion; returns the number of changed rows.
    Result<std::int64_t> execute();
    Status reset();

    // Reads of the current row. Columns are numbered from 0.
    ColumnType column_type(int index) const;
    std::string column_name(int index) const;

    Result<std::string> text(int index) const;
    Result<std::optional<std::string>> opt_text(int index) const;
    Result<std::int64_t> i64(int index) const;
    Result<std::optional<std::int64_t>> opt_i64(int index) const;
    Result<std::int32_t> i32(int index) const;
    Result<std::optional<std::int32_t>> opt_i32(int index) const;
    Result<double> f64(int index) const;
    Result<std::optional<double>> opt_f64(int index) const;
    Result<bool> flag(int index) const;
    Result<std::optional<bool>> opt_flag(int index) const;

    // The same reads chosen by type, for code that reads a record's fields from a table of types.
    template <class T>
    Result<T> get(int index) const;

private:
    std::string invalid_type(int index) const;
    std::string engine_error() const;

    struct Finalize {
        void operator()(sqlite3_stmt* s) const;
    };
    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
};

class Db;

// BEGIN IMMEDIATE ... COMMIT; rolls back when dropped without commit().
class Transaction {
public:
    explicit Transaction(Db& db) : db_(&db) {}
    Transaction(Transaction&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();
    Status commit();

private:
    Db* db_;
};

class Db {
public:
    // Opens (and creates) the file with the given SQLite open flags, extended result codes on.
    static Result<Db> open(const std::string& path, int flags);

    // Runs a batch of statements separated by semicolons.
    Status exec_batch(std::string_view sql);
    Result<Statement> prepare(std::string_view sql);
    // Prepares, binds and runs one statement that yields no rows; returns the changed-row count.
    template <class... Ts>
    Result<std::int64_t> execute(std::string_view sql, const Ts&... params) {
        auto stmt = TRY(prepare(sql));
        TRY_STATUS(stmt.bind_all(params...));
        return stmt.execute();
    }
    // Prepares, binds and advances to the one row the statement must yield ("Query returned no
    // rows" otherwise); the row is read from the returned statement.
    template <class... Ts>
    Result<Statement> query_row(std::string_view sql, const Ts&... params) {
        auto stmt = TRY(prepare(sql));
        TRY_STATUS(stmt.bind_all(params...));
        TRY_STATUS(stmt.step_row());
        return stmt;
    }
    // Starts a write transaction that takes the write lock at once, so a read-modify-write inside
    // it cannot interleave with another connection's.
    Result<Transaction> begin_immediate();

    // True between BEGIN and COMMIT/ROLLBACK.
    bool in_transaction() const;
    // True when the database was opened read-only (a data folder that cannot be written).
    bool read_only() const;
    Status set_busy_timeout_ms(int ms);
    std::string error_text() const;
    sqlite3* raw() const { return db_.get(); }

private:
    struct Close {
        void operator()(sqlite3* db) const;
    };
    explicit Db(sqlite3* db) : db_(db) {}
    std::unique_ptr<sqlite3, Close> db_;
};

// Opens a store connection with the store's policy: the resolved database path, read-write and
// create, URI names, no mutex (one thread per connection), extended result codes, a busy timeout
// of 5000 ms, foreign keys off, write-ahead log on. Every store operation opens its own. Where the
// database or its folder cannot be written, the connection is read-only: reads answer, writes fail.
Result<Db> open_db();

// Why changes cannot be saved, in the words the interface shows, when the database or its folder
// cannot be written; none when they can.
std::optional<std::string> store_write_refusal();

template <class T>
Result<T> Statement::get(int index) const {
    if constexpr (std::is_same_v<T, std::string>) return text(index);
    else if constexpr (std::is_same_v<T, std::optional<std::string>>) return opt_text(index);
    else if constexpr (std::is_same_v<T, std::int64_t>) return i64(index);
    else if constexpr (std::is_same_v<T, std::optional<std::int64_t>>) return opt_i64(index);
    else if constexpr (std::is_same_v<T, std::int32_t>) return i32(index);
    else if constexpr (std::is_same_v<T, std::optional<std::int32_t>>) return opt_i32(index);
    else if constexpr (std::is_same_v<T, double>) return f64(index);
    else if constexpr (std::is_same_v<T, std::optional<double>>) return opt_f64(index);
    else if constexpr (std::is_same_v<T, bool>) return flag(index);
    else if constexpr (std::is_same_v<T, std::optional<bool>>) return opt_flag(index);
    else static_assert(sizeof(T) == 0, "no column read for this type");
}
}  // namespace store
