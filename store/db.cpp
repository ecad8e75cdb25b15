/*
 * Wraps SQLite connections, statements and transactions so that failures come back as text in a
 * result. A Db prepares a Statement; values are bound, step moves to a row, and the typed reads
 * check the stored type before they convert. Statements borrow the connection for messages and
 * change counts, so the Db must outlive their use. A Transaction rolls back when it is destroyed
 * without a commit.
 */
#include "store/db.hpp"

#include <cstring>
#include <fmt/format.h>
#include <limits>
#include <sqlite3.h>

namespace store {
const char* column_type_name(ColumnType type) {
    switch (type) {
        case ColumnType::Null: return "Null";
        case ColumnType::Integer: return "Integer";
        case ColumnType::Real: return "Real";
        case ColumnType::Text: return "Text";
        case ColumnType::Blob: return "Blob";
    }
    // Reached only by a value outside the enumeration, since the switch names every enumerator.
    return "Null";
}

namespace {
// Where stored text stops being UTF-8, worded like the reader the stored texts were first
// validated with: "invalid utf-8 sequence of 1 bytes from index 3" or, when the text ends inside a
// sequence, "incomplete utf-8 byte sequence from index 3". Empty when the text is valid.
std::string utf8_error(std::string_view s) {
    // At the top of each round, i stands on the first byte of a character, which makes it the
    // index to report when that character is broken.
    size_t i = 0, n = s.size();
    while (i < n) {
        // Stored texts are mostly ASCII (JSON of words and numbers): skip it eight bytes at a time.
        if (std::uint64_t chunk; i + 8 <= n && (std::memcpy(&chunk, s.data() + i, 8), (chunk & 0x8080808080808080ULL) == 0)) {
            // None of the eight bytes has its high bit set, so each is a whole character and i
            // lands on a character start again.
            i += 8;
            continue;
        }
        auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
        unsigned char c = b(i);
        if (c < 0x80) { ++i; continue; }
        size_t len = 0;
        // These bounds apply to the second byte only. They are narrowed after E0 and F0 to refuse
        // overlong forms, after ED to refuse surrogates, and after F4 to refuse values above
        // U+10FFFF. Lead bytes C0, C1 and F5 upwards match no branch and leave len at 0.
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; if (c == 0xE0) lo = 0xA0; if (c == 0xED) hi = 0x9F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; if (c == 0xF0) lo = 0x90; if (c == 0xF4) hi = 0x8F; }
        if (len == 0) return fmt::format("invalid utf-8 sequence of 1 bytes from index {}", i);
        size_t k = 1;
        // k counts the bytes accepted so far. E2 82 41 at index 5 fails at k = 2 and reports 2
        // bytes from index 5; if the text ends after E2 82, it is reported as incomplete instead.
        for (; k < len; ++k) {
            if (i + k >= n) return fmt::format("incomplete utf-8 byte sequence from index {}", i);
            unsigned char cc = b(i + k);
            unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
            if (cc < min || cc > max) return fmt::format("invalid utf-8 sequence of {} bytes from index {}", k, i);
        }
        i += len;
    }
    return {};
}
}  // namespace

// ---- Statement ----

void Statement::Finalize::operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }

// Takes ownership of stmt, which is finalized with this object; db is only borrowed.
Statement::Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}

// SQLite keeps one message per connection, so it must be read before another call on that
// connection replaces it.
std::string Statement::engine_error() const { return sqlite3_errmsg(db_); }

Status Statement::bind(int index, std::nullptr_t) {
    if (sqlite3_bind_null(stmt_.get(), index) != SQLITE_OK) return fail(engine_error());
    return {};
}

Status Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_.get(), index, value) != SQLITE_OK) return fail(engine_error());
    return {};
}

Status Statement::bind(int index, double value) {
    if (sqlite3_bind_double(stmt_.get(), index, value) != SQLITE_OK) return fail(engine_error());
    return {};
}

Status Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT: SQLite copies, so the caller's buffer need not outlive the statement.
    if (sqlite3_bind_text64(stmt_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
        return fail(engine_error());
    return {};
}

Result<bool> Statement::step() {
    int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return fail(engine_error());
}

Status Statement::step_row() {
    if (!TRY(step())) return fail(kNoRows);
    return {};
}

// A row is refused after the step has already run, so changes made by a statement with RETURNING
// are not undone by this failure.
Result<std::int64_t> Statement::execute() {
    if (TRY(step())) return fail("Execute returned results - did you mean to call query?");
    // The count belongs to the connection's latest INSERT, UPDATE or DELETE; after another kind of
    // statement it is still the earlier one.
    return sqlite3_changes64(db_);
}

// sqlite3_reset repeats the error of a failed last step, so a failure here need not mean that the
// reset did not happen. Bound values stay in place.
Status Statement::reset() {
    if (sqlite3_reset(stmt_.get()) != SQLITE_OK) return fail(engine_error());
    return {};
}

ColumnType Statement::column_type(int index) const {
    switch (sqlite3_column_type(stmt_.get(), index)) {
        case SQLITE_INTEGER: return ColumnType::Integer;
        case SQLITE_FLOAT: return ColumnType::Real;
        case SQLITE_TEXT: return ColumnType::Text;
        case SQLITE_BLOB: return ColumnType::Blob;
        default: return ColumnType::Null;
    }
}

std::string Statement::column_name(int index) const {
    const char* name = sqlite3_column_name(stmt_.get(), index);
    return name ? name : "";
}

std::string Statement::invalid_type(int index) const {
    return fmt::format("Invalid column type {} at index: {}, name: {}", column_type_name(column_type(index)), index,
                       column_name(index));
}

Result<std::string> Statement::text(int index) const {
    if (column_type(index) != ColumnType::Text) return fail(invalid_type(index));
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), index));
    // The length comes from SQLite, so text with a NUL inside is kept whole. The copy is needed
    // because the pointer dies with the next step or reset.
    std::string value(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt_.get(), index)));
    if (auto bad = utf8_error(value); !bad.empty())
        return fail(fmt::format("Conversion error from type Text at index: {}, {}", index, bad));
    return value;
}

Result<std::int64_t> Statement::i64(int index) const {
    if (column_type(index) != ColumnType::Integer) return fail(invalid_type(index));
    return sqlite3_column_int64(stmt_.get(), index);
}

// Fails rather than truncates: 2147483647 is read, 2147483648 is out of range.
Result<std::int32_t> Statement::i32(int index) const {
    std::int64_t v = TRY(i64(index));
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return fail(fmt::format("Integer {} out of range at index {}", v, index));
    return static_cast<std::int32_t>(v);
}

// Integers are accepted too, as a whole number may be stored as one: 3 reads as 3.0. Text, blobs
// and NULL are refused.
Result<double> Statement::f64(int index) const {
    switch (column_type(index)) {
        case ColumnType::Real: return sqlite3_column_double(stmt_.get(), index);
        case ColumnType::Integer: return static_cast<double>(sqlite3_column_int64(stmt_.get(), index));
        default: return fail(invalid_type(index));
    }
}

// Any integer but 0 is true, so 2 is true as well; a real 1.0 fails the type check.
Result<bool> Statement::flag(int index) const { return TRY(i64(index)) != 0; }

namespace {
// NULL reads as absent; anything else goes through the plain read.
template <class T, class Read>
Result<std::optional<T>> optional_read(const Statement& st, int index, Read read) {
    if (st.column_type(index) == ColumnType::Null) return std::optional<T>{};
    return std::optional<T>(TRY((st.*read)(index)));
}
}  // namespace

Result<std::optional<std::string>> Statement::opt_text(int index) const {
    return optional_read<std::string>(*this, index, &Statement::text);
}
Result<std::optional<std::int64_t>> Statement::opt_i64(int index) const {
    return optional_read<std::int64_t>(*this, index, &Statement::i64);
}
Result<std::optional<std::int32_t>> Statement::opt_i32(int index) const {
    return optional_read<std::int32_t>(*this, index, &Statement::i32);
}
Result<std::optional<double>> Statement::opt_f64(int index) const {
    return optional_read<double>(*this, index, &Statement::f64);
}
Result<std::optional<bool>> Statement::opt_flag(int index) const {
    return optional_read<bool>(*this, index, &Statement::flag);
}

// ---- Db ----

void Db::Close::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

Result<Db> Db::open(const std::string& path, int flags) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // SQLite usually gives a handle even when opening fails, and it must still be closed; owning
    // it before the check covers both returns.
    Db db(raw);
    if (rc != SQLITE_OK) {
        // Without a handle SQLite has no message of its own; its code text is what there is.
        return fail(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    }
    // Later result codes may be extended ones, so a comparison with a plain error code such as
    // SQLITE_BUSY can miss.
    sqlite3_extended_result_codes(raw, 1);
    return db;
}

std::string Db::error_text() const { return sqlite3_errmsg(db_.get()); }

// Stops at the first failing statement; those before it keep their effect unless a surrounding
// transaction is rolled back.
Status Db::exec_batch(std::string_view sql) {
    std::string text(sql);
    char* err = nullptr;
    if (sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string message = err ? err : error_text();
        // The message is SQLite's own allocation, so it is copied first and then freed here.
        sqlite3_free(err);
        return fail(message);
    }
    return {};
}

// Compiles only the first statement in sql and ignores what follows; batches belong in exec_batch.
Result<Statement> Db::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
        return fail(error_text());
    return Statement(db_.get(), stmt);
}

Result<Transaction> Db::begin_immediate() {
    TRY_STATUS(exec_batch("BEGIN IMMEDIATE"));
    // The transaction keeps this Db's address, so the Db must not be moved or destroyed while it
    // is open.
    return Transaction(*this);
}

Status Db::set_busy_timeout_ms(int ms) {
    if (sqlite3_busy_timeout(db_.get(), ms) != SQLITE_OK) return fail(error_text());
    return {};
}

bool Db::in_transaction() const { return sqlite3_get_autocommit(db_.get()) == 0; }
bool Db::read_only() const { return sqlite3_db_readonly(db_.get(), "main") == 1; }

// ---- Transaction ----

Transaction::~Transaction() {
    // db_ is null after commit or a move, so only the current owner of an unfinished transaction
    // rolls back.
    if (db_) (void)db_->exec_batch("ROLLBACK");
}

Status Transaction::commit() {
    Db* db = db_;
    // Cleared before COMMIT so that the destructor does not roll back again. It also means commit
    // may be called only once, and not on a moved-from transaction.
    db_ = nullptr;
    auto committed = db->exec_batch("COMMIT");
    // A commit that could not finish (busy) leaves the transaction open; end it.
    if (!committed) (void)db->exec_batch("ROLLBACK");
    // This is the result of COMMIT, taken before the ROLLBACK, so the caller sees why the commit
    // failed.
    return committed;
}
}  // namespace store
