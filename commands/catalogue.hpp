#pragma once
// The command catalogue: every command the interface may send, as data. Dispatch, argument
// decoding and the catalogue test all read this one table.
#include <span>
#include <string_view>

namespace commands {
// Where a command's handler runs.
enum class Mode {
    Inline,    // inside dispatch, on the thread that received it (the shell's main thread)
    Async,     // a task on the runtime's pool (network, child processes, jobs)
    Blocking,  // a task on the blocking pool (long reads, the keyring)
    // A task off the main thread after every ordered command sent before it (the store's writes:
    // each may wait up to 5 s for another process's write lock, and their effects keep the order
    // they were sent in).
    Ordered,
};

enum class ArgType {
    Str, F64, I64, I32, Bool,
    OptStr, OptI32, OptU32, OptU64, OptI64, OptF64, OptBool, OptStrList, OptStrListList,
    StrList, OptStrElemList, StrListList, F64List, JsonList,
    Record, RecordList,
    State,  // managed state, looked up by type name
    App,    // the application handle
};

struct ArgSpec {
    const char* key;
    ArgType type;
    const char* detail = nullptr;  // record name for Record/RecordList, state type for State
};

// Parts of the store, as flags.
enum StoreTable : unsigned {
    Settings = 1 << 0,       // the key/value settings
    UserSettings = 1 << 1,   // the user's settings row (the cloud service's base address among them)
    Transcripts = 1 << 2,    // the transcript rows
    AudioChunks = 1 << 3,    // a transcript's audio chunks
    WaveformPeaks = 1 << 4,  // a transcript's cached mix peaks
    SavedRecipes = 1 << 5,
};

// What of the store a command reads, or an ordered command changes. `key` names the text argument
// that picks the one row concerned (a setting's key, a transcript's id: the chunks and peaks of a
// transcript go by its id too); without it the command concerns every row of its tables.
struct StoreUse {
    enum class Kind : unsigned char { None, Reads, Writes } kind = Kind::None;
    unsigned tables = 0;
    const char* key = nullptr;
};
constexpr StoreUse reads(unsigned tables, const char* key = nullptr) { return {StoreUse::Kind::Reads, tables, key}; }
constexpr StoreUse writes(unsigned tables, const char* key = nullptr) { return {StoreUse::Kind::Writes, tables, key}; }

struct CommandSpec {
    const char* name;
    Mode mode;
    std::span<const ArgSpec> args;
    StoreUse store{};
};

std::span<const CommandSpec> command_catalogue();
// Argument and record field keys that name files or folders: "path", "paths", "files", and keys
// ending in "Path" or "Paths".
bool is_path_key(std::string_view key);
// Commands that read, write or hand files to ffmpeg by path; their non-empty path arguments must be
// absolute, as the process's working folder means nothing to the user.
bool takes_absolute_paths(std::string_view command);
const CommandSpec* find_command(std::string_view name);
}  // namespace commands
