#pragma once
// Small helpers for the desktop tests: files written on the spot, the error or value of a reply,
// and an environment variable set for one scope.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/json.hpp"
#include "platform/log.hpp"

namespace desktop_test {
inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string error_of(const Result<platform::json>& r) {
    return r ? "ok: " + platform::dump_json(*r) : r.error();
}

// Records this test process's log lines in a file of the given folder.
class LogCapture {
public:
    explicit LogCapture(const std::string& dir) : path_(dir + "/log.txt") {
        platform::log::install(platform::log::Level::Info, path_);
    }
    std::string text() const { return read_file(path_); }
    bool has(const std::string& line) const { return text().find(line) != std::string::npos; }

private:
    std::string path_;
};

// An executable shell script written on the spot (fake programs on a test PATH).
inline void write_script(const std::string& path, const std::string& body) {
    write_file(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};
}  // namespace desktop_test
