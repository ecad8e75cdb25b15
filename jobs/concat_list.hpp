#pragma once
// Input lists for ffmpeg's concat demuxer: one "file '<path>'" line per input, in order.
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace jobs {
// The list text. A single quote is written as '\'' (close, escaped quote, reopen); inside quotes
// nothing else is special. A line break cannot be written at all, so a path holding one is refused
// rather than letting it end the line and add directives. A relative path is made absolute, since
// the demuxer would read it relative to the list's own folder.
Result<std::string> concat_list_text(const std::vector<std::string>& paths);

// The failure prefixes of one writer of the list ("Failed to create concat list file: ").
struct ConcatListTexts {
    const char* create_failed;
    const char* write_failed;
};
inline constexpr ConcatListTexts kConcatListFileTexts{"Failed to create concat list file: ",
                                                      "Failed to write concat list file: "};

// Creates or truncates the list file (mode 0666 less the umask) and writes the list.
Status write_concat_list_file(const std::vector<std::string>& paths, const std::string& list_path,
                              const ConcatListTexts& texts = kConcatListFileTexts);
}  // namespace jobs
