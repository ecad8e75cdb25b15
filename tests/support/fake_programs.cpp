#include "tests/support/fake_programs.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace testing_support {
namespace {
std::string search_path() {
    const char* p = std::getenv("PATH");
    return p ? p : "";
}
}  // namespace

FakePrograms::FakePrograms(Path mode) : path_("PATH", mode == Path::Only ? dir() : dir() + ":" + search_path()) {}

void FakePrograms::add(const std::string& name, const std::string& body) {
    std::string file = dir() + "/" + name;
    write_file(file, "#!/bin/sh\n" + body + "\n");
    ::chmod(file.c_str(), 0755);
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
