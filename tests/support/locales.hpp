#pragma once
// Locales a test runs under, compiled into the test's own folder (the machine needs none
// installed): LOCPATH points the C library at them while the object lives; the process's locale
// is "C" again afterwards.
#include <clocale>
#include <string>
#include <vector>

#include "tests/support/scoped_env.hpp"
#include "tests/support/test_env.hpp"

namespace testing_support {
class CompiledLocales {
public:
    // Names such as "de_DE.UTF-8": the source "de_DE" in the charset "UTF-8".
    explicit CompiledLocales(const std::vector<std::string>& names) : locpath_("LOCPATH", dir_.path()) {
        for (const auto& name : names) {
            const auto dot = name.find('.');
            const std::string command = "localedef -i '" + name.substr(0, dot) + "' -f '" + name.substr(dot + 1) + "' '" +
                                        dir_.path() + "/" + name + "' 2>&1";
            ok_ = ok_ && command_output(command).has_value();
        }
    }
    ~CompiledLocales() { std::setlocale(LC_ALL, "C"); }
    CompiledLocales(const CompiledLocales&) = delete;
    CompiledLocales& operator=(const CompiledLocales&) = delete;
    bool ok() const { return ok_; }

private:
    TempDir dir_;
    ScopedEnv locpath_;
    bool ok_ = true;
};
}  // namespace testing_support
