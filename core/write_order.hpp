#pragma once
// Which ordered writes a read must wait for. The dispatcher records each ordered write it posts to
// its lane under the rows it changes (the catalogue's `writes`), and asks, for a read (`reads`),
// the number of the last write sent before it that touches what it reads: of the same key when
// both name one, any row of the table when either does not. Not thread-safe: the dispatcher holds
// its own lock around a post and its record, and around a question and the read's dispatch.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "commands/catalogue.hpp"
#include "commands/command_args.hpp"

namespace core {
// The rows of the store one request concerns: its tables, and the one key it names (none: every row).
struct StoreRows {
    unsigned tables = 0;
    std::optional<std::string> key;
};
StoreRows store_rows(const commands::StoreUse& use, const commands::Payload& payload);

class WriteOrder {
public:
    // Lane item `number` changes `rows`.
    void wrote(const StoreRows& rows, std::uint64_t number);
    // The last recorded write a read of `rows` must wait for; 0 when none.
    std::uint64_t last_write_for(const StoreRows& rows) const;
    // Forgets the writes up to `finished`, which no read needs to wait for any more.
    void forget_through(std::uint64_t finished);

private:
    struct Table {
        std::uint64_t any = 0;       // the last write to any of its rows
        std::uint64_t every = 0;     // the last write to every row at once
        std::map<std::string, std::uint64_t> by_key;
    };
    std::map<unsigned, Table> tables_;  // by the table's flag
};
}  // namespace core
