#pragma once
// Helpers of the desktop tests: the error or value of a reply as one text, and this process's log
// lines captured in a file.
#include <string>

#include "platform/json.hpp"
#include "platform/log.hpp"
#include "tests/support/fake_programs.hpp"

namespace desktop_test {
inline std::string error_of(const Result<platform::json>& r) {
    return r ? "ok: " + platform::dump_json(*r) : r.error();
}

class LogCapture {
public:
    explicit LogCapture(const std::string& dir) : path_(dir + "/log.txt") {
        platform::log::install(platform::log::Level::Info, path_);
    }
    std::string text() const { return testing_support::read_file(path_); }
    bool has(const std::string& line) const { return text().find(line) != std::string::npos; }

private:
    std::string path_;
};
}  // namespace desktop_test
