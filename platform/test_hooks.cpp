#include "platform/test_hooks.hpp"

#include <cstdlib>

// Stands on the standard library only, so a test can compile it as a build without hooks does.
namespace platform {
const char* test_hook_variable(TestHook hook) {
    switch (hook) {
        case TestHook::CaFile: return "TAVIK_TEST_CA_FILE";
        case TestHook::ReleasePublicKey: return "TAVIK_TEST_RELEASE_PUBLIC_KEY";
        case TestHook::GithubApiHost: return "TAVIK_TEST_GITHUB_API_HOST";
        case TestHook::DialogScript: return "TAVIK_DIALOG_SCRIPT";
    }
    return "";
}

bool test_hooks_enabled() {
#ifdef TAVIK_TEST_HOOKS
    return true;
#else
    return false;
#endif
}

std::optional<std::string> test_hook(TestHook hook) {
    if (!test_hooks_enabled()) return std::nullopt;
    const char* value = std::getenv(test_hook_variable(hook));
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}
}  // namespace platform
