#pragma once
// The command catalogue: every command the interface may send, as data. Dispatch, argument
// decoding and the catalogue test all read this one table.
#include <span>
#include <string_view>

namespace commands {
// Blocking: a task whose handler runs on the blocking pool. Ordered: a task whose handler runs off
// the main thread after every ordered command sent before it (the store's writes: each may wait up
// to 5 s for another process's write lock, and their effects keep the order they were sent in).
enum class Mode { Inline, Task, Blocking, Ordered };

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

struct CommandSpec {
    const char* name;
    Mode mode;
    std::span<const ArgSpec> args;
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
