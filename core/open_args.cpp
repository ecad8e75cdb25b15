/*
 * Picks the files to open out of the command line. Each argument is tested as it stands and,
 * failing that, as a URL turned into a local path; both tests compare a folded copy, so the text
 * handed back keeps its own case.
 */
#include "core/open_args.hpp"

#include <algorithm>

#include "platform/url.hpp"

namespace core {
namespace {
// Lower-cases for the extension test: ASCII, plus the Kelvin sign (U+212A), which lower-cases to
// 'k' and so can complete ".tavik".
std::string fold(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The sign's three bytes become one, so ".tavi" followed by it shrinks from 8 bytes to the
        // 6 of ".tavik".
        if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x84 &&
            static_cast<unsigned char>(s[i + 2]) == 0xAA) {
            out += 'k';
            i += 2;
        } else if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c - 'A' + 'a');
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Only the text is folded, so `ext` has to be given in lower case.
bool ends_with_ext(std::string_view text, std::string_view ext) {
    std::string f = fold(text);
    return f.size() >= ext.size() && f.compare(f.size() - ext.size(), ext.size(), ext) == 0;
}
}  // namespace

std::vector<std::string> collect_open_paths(const std::vector<std::string>& argv, std::string_view extension) {
    std::vector<std::string> out;
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (!arg.empty() && arg[0] == '-') continue;
        std::string candidate;
        if (ends_with_ext(arg, extension)) {
            candidate = arg;
        } else {
            auto path = platform::local_path_of_url(arg);
            if (!path || !ends_with_ext(*path, extension)) continue;
            candidate = *path;
        }
        if (std::find(out.begin(), out.end(), candidate) == out.end()) out.push_back(std::move(candidate));
    }
    return out;
}
}  // namespace core
