/*
 * Reads the process environment, records the command line and loads `.env` files. The argument
 * list sits in one function-local static that set_command_line rewrites and command_line exposes
 * by reference, so recording has to come before reading. load_dotenv writes into the same
 * environment that env_var reads, so values it sets are visible to later env_var calls.
 */
#include "platform/env.hpp"

#include <cstdlib>
#include <fmt/format.h>
#include <fstream>

#include "platform/json.hpp"
#include "platform/os_error.hpp"

namespace platform {
std::optional<std::string> env_var(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    // Copied before the check, so the answer does not depend on the environment's own storage,
    // which a later setenv may change.
    std::string s(v);
    if (!is_valid_utf8(s)) return std::nullopt;
    return s;
}

namespace {
std::vector<std::string>& args_storage() {
    static std::vector<std::string> args;
    return args;
}

// Digits are refused only in first place: "A1" and "a.b" pass, "1A" and "" do not.
bool valid_key(const std::string& k) {
    if (k.empty()) return false;
    for (size_t i = 0; i < k.size(); ++i) {
        char c = k[i];
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (i > 0 && c >= '0' && c <= '9') ||
                  c == '.';
        if (!ok) return false;
    }
    return true;
}

// '\r' counts as blank, so lines ending in CRLF parse too. For "  a b " b is 2 and e is 4, giving
// three characters, "a b".
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}
}  // namespace

void set_command_line(int argc, char** argv) {
    auto& a = args_storage();
    // A second call replaces the list, also for holders of the reference from command_line.
    a.clear();
    for (int i = 0; i < argc; ++i) a.emplace_back(argv[i] ? argv[i] : "");
}

const std::vector<std::string>& command_line() { return args_storage(); }

Status load_dotenv(const std::string& path) {
    std::ifstream in(path);
    if (!in) return fail(os_error_text(errno));
    std::string raw;
    while (std::getline(in, raw)) {
        std::string line = trim(raw);
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("export ", 0) == 0) line = trim(line.substr(7));
        auto eq = line.find('=');
        if (eq == std::string::npos) return fail(fmt::format("Error parsing line: '{}'", raw));
        std::string key = trim(line.substr(0, eq));
        std::string value = trim(line.substr(eq + 1));
        if (!valid_key(key)) return fail(fmt::format("Error parsing line: '{}'", raw));
        if (!value.empty() && (value[0] == '"' || value[0] == '\'')) {
            char q = value[0];
            auto end = value.find(q, 1);
            if (end == std::string::npos) return fail(fmt::format("Error parsing line: '{}'", raw));
            // Whatever follows the closing quote is dropped, such as a trailing comment.
            std::string inner = value.substr(1, end - 1);
            if (q == '"') {
                std::string un;
                for (size_t i = 0; i < inner.size(); ++i) {
                    if (inner[i] == '\\' && i + 1 < inner.size()) {
                        char n = inner[++i];
                        un += n == 'n' ? '\n' : n;
                    } else {
                        un += inner[i];
                    }
                }
                inner = un;
            }
            value = inner;
        } else {
            // Only a '#' after a space starts a comment here: "a#b #c" gives "a#b".
            auto hash = value.find(" #");
            if (hash != std::string::npos) value = trim(value.substr(0, hash));
        }
        // When a key occurs twice in the file the first line wins, because the second finds it
        // set.
        if (std::getenv(key.c_str()) == nullptr) setenv(key.c_str(), value.c_str(), 0);
    }
    return {};
}
}  // namespace platform
