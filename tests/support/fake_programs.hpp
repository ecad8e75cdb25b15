#pragma once
// Programs that stand in for ffmpeg or ffprobe: shell scripts in a private folder put in front of
// PATH (or made the whole PATH) for the lifetime of the object.
#include <string>

#include "tests/support/harness.hpp"

namespace testing_support {
class FakePrograms {
public:
    enum class Path { Prepend, Only };
    explicit FakePrograms(Path mode = Path::Prepend);
    ~FakePrograms();

    // Writes an executable "#!/bin/sh" script named `name` with `body`.
    void add(const std::string& name, const std::string& body);
    const std::string& dir() const { return dir_.path(); }

private:
    TempDir dir_;
    std::string old_path_;
};

// Sets an environment variable for the lifetime of the object, then restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();

private:
    std::string name_, old_;
    bool had_ = false;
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
