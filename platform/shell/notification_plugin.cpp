/*
 * Provides page functions that show desktop notifications over the session bus. The factory copies
 * the product name into the notify function, which checks the title, connects to the bus and sends
 * the call without waiting for the reply. The page therefore gets its answer before the
 * notification is known to have appeared.
 */
#include "platform/shell/notification_plugin.hpp"

#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include "platform/json.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/shell/plugin_args.hpp"

namespace platform::shell {
namespace {
Result<json> show(const std::string& app_name, const json& args) {
    const std::string title = TRY(required_text_arg(args, "title"));
    GError* error = nullptr;
    // Gives a new reference to the shared session connection, released below. Only a failure here
    // or a missing title reaches the page as an error.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::string text = "Failed to show the notification: " + std::string(error->message);
        g_error_free(error);
        return fail(text);
    }
    GVariantBuilder actions, hints;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // g_variant_new consumes both builders, left empty here, and the bus call takes the floating
    // result, so none of them is freed.
    GVariant* params = g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, "", title.c_str(),
                                     text_arg(args, "body").value_or("").c_str(), &actions, &hints, -1);
    // Delivery is the notification service's business; a failure there is only logged.
    g_dbus_connection_call(
        bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
        "Notify", params, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer) {
            GError* e = nullptr;
            GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &e);
            if (r) g_variant_unref(r);
            else {
                log::warn(log::tags::kNotification, std::string("not shown: ") + e->message);
                g_error_free(e);
            }
        },
        nullptr);
    // The pending call keeps the connection alive by itself.
    g_object_unref(bus);
    return json(nullptr);
}
}  // namespace

PluginFactory notification_plugin() {
    return [](const ShellOptions& options) -> Result<Plugin> {
        Plugin p{"notification", {}};
        const std::string app_name = options.identity.product_name;
    p.functions["is_permission_granted"] = [](const json&) -> Result<json> { return json(true); };
    p.functions["request_permission"] = [](const json&) -> Result<json> { return json("granted"); };
    p.functions["permission_state"] = [](const json&) -> Result<json> { return json("granted"); };
    p.functions["notify"] = [app_name](const json& args) { return show(app_name, args); };
        return p;
    };
}
}  // namespace platform::shell
