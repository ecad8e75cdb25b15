/*
 * Assembles the application context from compiled-in constants, the platform version and the
 * embedded assets. build_app_context does the work; the large-stack variant runs it on a pthread,
 * waits, and returns the result or ends the process on failure.
 */
#include "core/app_context.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fmt/format.h>
#include <regex>
#include <stdexcept>
#include <pthread.h>
#include "platform/version.hpp"

namespace core {
namespace {
constexpr const char* kMediaServerOrigin = "http://127.0.0.1:17620";

// The whole text must match, and only the three numbers are kept: "1.4.2-beta.1" gives 1, 4, 2,
// while "01.4.2" throws because of its leading zero.
SemanticVersion parse_semantic_version(const std::string& text) {
    static const std::regex form(R"((0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:-[0-9A-Za-z.-]+)?(?:\+[0-9A-Za-z.-]+)?)");
    std::smatch m;
    if (!std::regex_match(text, m, form)) throw std::invalid_argument("not a semantic version: " + text);
    return {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3])};
}

std::string entry_policy() {
    // {0} repeats the one origin for images, media and connections.
    return fmt::format(
        "default-src tavik:; script-src tavik:; style-src tavik: 'unsafe-inline'; img-src tavik: data: blob: {0}; "
        "media-src tavik: data: blob: {0}; connect-src tavik: {0}; font-src tavik: data:; worker-src tavik: blob:; "
        "frame-src tavik:; object-src 'none'; base-uri tavik:; form-action tavik:",
        kMediaServerOrigin);
}
}  // namespace

AppContext build_app_context() {
    AppContext c;
    c.product_name = "Tavik Zevuzoreduz";
    c.executable_name = "tavik-transcripts";
    c.version = std::string(platform::app_version());
    c.semantic_version = parse_semantic_version(c.version);
    c.authors = "Kestrin";
    c.description = "Audio-linked legal transcript editing for human transcriptists";
    c.identifier = "com.kestrin.tavik";
    c.main_window.title = c.product_name;
    c.entry_policy = entry_policy();
    c.assets = platform::assets::embedded_assets();
    return c;
}

namespace {
struct ContextJob {
    AppContext result;
    bool failed = false;
};

void* context_thread(void* p) {
    auto* job = static_cast<ContextJob*>(p);
    try {
        job->result = build_app_context();
    } catch (...) {
        // An exception leaving a pthread entry function would end the process, so it is reduced to
        // a flag for the joining thread.
        job->failed = true;
    }
    return nullptr;
}
}  // namespace

AppContext build_app_context_on_large_stack() {
    ContextJob job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
    pthread_t th;
    if (pthread_create(&th, &attr, context_thread, &job) != 0) {
        std::fputs("unable to create thread with 8MiB stack\n", stderr);
        std::abort();
    }
    pthread_setname_np(th, "app-context");
    // job lives on this stack and is written by the thread, so it may be read only after the join.
    pthread_join(th, nullptr);
    pthread_attr_destroy(&attr);
    if (job.failed) {
        std::fputs("the generated application context panicked during its creation\n", stderr);
        std::exit(101);
    }
    return job.result;
}
}  // namespace core
