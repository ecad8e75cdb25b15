/*
 * Swaps environment variables for the life of an object, writes shell scripts that take the place
 * of real programs, and reads and writes whole files.
 */
#include "tests/support/fake_programs.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace testing_support {
FakePrograms::FakePrograms(Path mode) {
    const char* p = std::getenv("PATH");
    old_path_ = p ? p : "";
    // With the folder /tmp/a and a PATH of /usr/bin, Prepend gives /tmp/a:/usr/bin, so the scripts
    // are found first, and Only gives /tmp/a.
    std::string path = mode == Path::Only ? dir() : dir() + ":" + old_path_;
    setenv("PATH", path.c_str(), 1);
}

FakePrograms::~FakePrograms() { setenv("PATH", old_path_.c_str(), 1); }

void FakePrograms::add(const std::string& name, const std::string& body) {
    std::string file = dir() + "/" + name;
    write_file(file, "#!/bin/sh\n" + body + "\n");
    ::chmod(file.c_str(), 0755);
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // An unset variable is told apart from an empty one, so the destructor can unset it again.
    if (const char* v = std::getenv(name)) {
        had_ = true;
        old_ = v;
    }
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}
}  // namespace testing_support
