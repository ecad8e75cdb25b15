#pragma once
// Test hooks: environment variables with which tests replace what a product build fixes (the
// release key, the trusted certificate authorities, GitHub's API host, the native file dialogs),
// so that they can serve https and sign installers on loopback and answer dialogs no one can
// click. Only a build configured with TAVIK_TEST_HOOKS=ON (what
// `make test` builds) reads them; every other build, the one `make run` starts included, ignores
// them whatever the environment holds.
#include <optional>
#include <string>

namespace platform {
enum class TestHook {
    CaFile,            // TAVIK_TEST_CA_FILE: the certificate authorities the HTTP client trusts
    ReleasePublicKey,  // TAVIK_TEST_RELEASE_PUBLIC_KEY: the key installers must be signed with
    GithubApiHost,     // TAVIK_TEST_GITHUB_API_HOST: the host asked for the latest release
    DialogScript,      // TAVIK_DIALOG_SCRIPT: the file whose answers replace the file dialogs
};
inline constexpr TestHook kTestHooks[] = {TestHook::CaFile, TestHook::ReleasePublicKey, TestHook::GithubApiHost,
                                          TestHook::DialogScript};

// The variable's name.
const char* test_hook_variable(TestHook hook);
// Whether this build reads test hooks at all.
bool test_hooks_enabled();
// The variable's value in a build with test hooks, when it is set and not empty; none otherwise.
std::optional<std::string> test_hook(TestHook hook);
}  // namespace platform
