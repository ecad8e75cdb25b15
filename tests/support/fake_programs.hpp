#pragma once
// Programs that stand in for ffmpeg or ffprobe: shell scripts in a private folder put in front of
// PATH (or made the whole PATH) for the lifetime of the object.
#include <string>

#include "tests/support/test_env.hpp"
#include "tests/support/scoped_env.hpp"

namespace testing_support {
class FakePrograms {
public:
    enum class Path { Prepend, Only };
    explicit FakePrograms(Path mode = Path::Prepend);

    // Writes an executable "#!/bin/sh" script named `name` with `body`.
    void add(const std::string& name, const std::string& body);
    const std::string& dir() const { return dir_.path(); }

private:
    TempDir dir_;
    ScopedEnv path_;
};

// A private temporary folder as TMPDIR, so a test sees exactly the files its operations leave.
class PrivateTmpdir {
public:
    PrivateTmpdir() : env_("TMPDIR", dir_.path()) {}
    const std::string& path() const { return dir_.path(); }

private:
    TempDir dir_;
    ScopedEnv env_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
}  // namespace testing_support
