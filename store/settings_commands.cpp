/*
 * Connects the settings commands to the store. Each handler reads its arguments from the call,
 * runs one store function and turns the result into a JSON reply, while a failed store call ends
 * the handler with that error. The registration at the end is the only way in, as the handlers are
 * local to this file.
 */
#include "store/commands.hpp"
#include "store/db.hpp"
#include "store/key_value_settings.hpp"
#include "store/user_settings.hpp"

namespace store {
namespace {
using commands::json;

Result<commands::Reply> get_user_settings_command(const commands::Call&) {
    auto settings = TRY(get_user_settings());
    return user_settings_table().to_json(settings);
}

Result<json> update_user_settings_command(const commands::Call& call) {
    // The same field table reads the incoming settings here and writes them in the get reply, so
    // both directions share one mapping.
    return commands::done_with_warning(TRY(update_user_settings(user_settings_table().from_json(call.args.value("settings")))));
}

Result<json> get_setting_command(const commands::Call& call) {
    auto value = TRY(get_setting(call.args.str("key")));
    // A setting with no value is answered as null, not as an error.
    return platform::or_null<json>(std::move(value));
}

Result<json> save_setting_command(const commands::Call& call) {
    TRY_STATUS(save_setting(call.args.str("key"), call.args.str("value")));
    return commands::ok_null();
}

// Asked by the pages as they open: a store that cannot be written opens read-only, and they say so.
Result<json> get_store_write_refusal_command(const commands::Call&) { return platform::or_null<json>(store_write_refusal()); }
}  // namespace

void register_settings_commands(commands::HandlerTable& table) {
    table.add("get_user_settings", get_user_settings_command);
    table.add("update_user_settings", update_user_settings_command);
    table.add("get_setting", get_setting_command);
    table.add("save_setting", save_setting_command);
    table.add("get_store_write_refusal", get_store_write_refusal_command);
}
}  // namespace store
