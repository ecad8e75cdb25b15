#pragma once
// GTK and WebKit objects are touched only on the main thread; work that arrives elsewhere (task
// replies, events from the core) hops there first.
#include <functional>

namespace platform::shell {
// Queues `fn` on the main loop. It runs later even when called from the main thread itself, so
// a reply never re-enters the code that is still handling the request.
void on_main_thread(std::function<void()> fn);
}  // namespace platform::shell
