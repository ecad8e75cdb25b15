#include "core/app_context.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <pthread.h>

namespace core {
AppContext build_app_context() {
    AppContext c;
    c.product_name = "Tavik Zevuzoreduz";
    c.version = "2.3.7";
    c.identifier = "com.kestrin.tavik";
    c.main_window.title = c.product_name;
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
    pthread_join(th, nullptr);
    pthread_attr_destroy(&attr);
    if (job.failed) {
        std::fputs("the generated application context panicked during its creation\n", stderr);
        std::exit(101);
    }
    return job.result;
}
}  // namespace core
