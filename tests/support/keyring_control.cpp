/*
 * Controls a secret service on the session bus from a test. Locking and unlocking are synchronous
 * D-Bus calls, stopping and resuming are signals to the process named in the environment, and
 * SlowAnswers filters the connection to hold back replies.
 */
#include "tests/support/keyring_control.hpp"

#include <gio/gio.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace testing_support::keyring {
namespace {
constexpr const char* kService = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kLogin = "/org/freedesktop/secrets/collection/login";

// One call on the session bus; the reply (to unref), or null when it failed.
GVariant* call(GDBusConnection* bus, const char* interface, const char* method, GVariant* parameters) {
    GError* error = nullptr;
    // The call takes over the floating parameters, so callers do not free them. It gives up after
    // ten seconds.
    GVariant* reply = g_dbus_connection_call_sync(bus, kService, kServicePath, interface, method, parameters, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (error) g_error_free(error);
    return reply;
}

// GLib hands out one shared connection with a new reference for the caller, so a filter added
// through it also sees replies to other users of that connection in this process.
GDBusConnection* session_bus() { return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr); }

bool signal_daemon(int signal) {
    const char* pid = std::getenv("TAVIK_TEST_KEYRING_PID");
    // An empty value is refused because atoi() would turn it into 0, and kill() with 0 signals the
    // caller's whole process group.
    return pid && *pid && ::kill(static_cast<pid_t>(std::atoi(pid)), signal) == 0;
}

GVariant* bytes(const char* text) {
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, text, std::strlen(text), sizeof(char));
}
}  // namespace

bool lock() {
    GDBusConnection* bus = session_bus();
    if (!bus) return false;
    const char* paths[] = {kLogin, nullptr};
    GVariant* reply = call(bus, "org.freedesktop.Secret.Service", "Lock", g_variant_new("(^ao)", paths));
    g_object_unref(bus);
    if (reply) g_variant_unref(reply);
    // Only whether a reply came is tested, as it has been released by now; its contents are not
    // read.
    return reply != nullptr;
}

bool unlock() {
    const char* password = std::getenv("TAVIK_TEST_KEYRING_PASSWORD");
    GDBusConnection* bus = session_bus();
    if (!bus || !password) return false;
    // The session belongs to this connection, so both calls go over it.
    GVariant* session = call(bus, "org.freedesktop.Secret.Service", "OpenSession",
                             g_variant_new("(sv)", "plain", g_variant_new_string("")));
    bool unlocked = false;
    if (session) {
        const gchar* session_path = nullptr;
        // The & borrows the path from the reply, so session must stay referenced until the next
        // call has been built.
        g_variant_get(session, "(v&o)", nullptr, &session_path);
        GVariant* reply = call(bus, "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
                               g_variant_new("(o(o@ay@ays))", kLogin, session_path, bytes(""), bytes(password), "text/plain"));
        unlocked = reply != nullptr;
        if (reply) g_variant_unref(reply);
        g_variant_unref(session);
    }
    g_object_unref(bus);
    return unlocked;
}

bool stop() { return signal_daemon(SIGSTOP); }
bool resume() { return signal_daemon(SIGCONT); }

SlowAnswers::SlowAnswers(std::chrono::milliseconds delay) : held_(new Held{delay}) {
    GDBusConnection* bus = session_bus();
    bus_ = bus;
    if (!bus) return;
    filter_ = g_dbus_connection_add_filter(
        bus,
        [](GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) -> GDBusMessage* {
            auto* held = static_cast<Held*>(data);
            const GDBusMessageType type = g_dbus_message_get_message_type(message);
            if (incoming && (type == G_DBUS_MESSAGE_TYPE_METHOD_RETURN || type == G_DBUS_MESSAGE_TYPE_ERROR)) {
                // Filters run on GDBus's worker thread, so the sleep also holds up the messages
                // behind this one. With a delay of 100 ms, three replies arriving together are let
                // through after about 100, 200 and 300 ms.
                std::this_thread::sleep_for(held->delay);
                // Counted after the sleep, so delayed() covers only answers whose wait is over.
                ++held->count;
            }
            // Returning the message passes it on; null would drop it.
            return message;
        },
        held_, nullptr);
}

SlowAnswers::~SlowAnswers() {
    if (!bus_) return;
    g_dbus_connection_remove_filter(static_cast<GDBusConnection*>(bus_), filter_);
    g_object_unref(bus_);
}
}  // namespace testing_support::keyring
