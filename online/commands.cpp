/*
 * Binds the command names of this subsystem to handlers that unpack a call's arguments, hand them
 * to the settings store or to the pairing, sync and updater code, and wrap the outcome as a reply.
 * Errors are passed up as failed results, and commands with nothing to report answer null. The
 * handlers that touch stored settings go through one helper, which opens the database anew for
 * each call.
 */
#include "online/commands.hpp"

#include "online/desktop_updater.hpp"
#include "online/hooks.hpp"
#include "online/merrow_base.hpp"
#include "online/merrow_pairing.hpp"
#include "online/merrow_request.hpp"
#include "online/sync_diagnostics.hpp"
#include "online/sync_manifest.hpp"
#include "online/sync_push.hpp"
#include "online/version_check.hpp"
#include "online/web_page.hpp"
#include "platform/url.hpp"
#include "store/db.hpp"
#include "store/user_settings.hpp"

namespace online {
namespace {
using commands::Call;
using commands::Reply;
using platform::json;

// Runs `work` on a fresh connection to a settings table that is sure to exist.
template <class Work>
auto with_settings_table(Work work) -> decltype(work(std::declval<store::Db&>())) {
    // `work` runs only once both steps have succeeded. The connection ends with this call, so
    // `work` must return values that do not point into it.
    store::Db db = TRY(store::open_db());
    TRY_STATUS(store::ensure_user_settings_table(db));
    return work(db);
}

// An override must name a host over http or https; the empty text removes it.
Status check_base_url_override(const std::optional<std::string>& url) {
    // No value means the override is to be removed, so there is no address to check.
    if (!url) return {};
    auto parsed = platform::parse_web_url(*url);
    if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https") || !parsed->host || parsed->host->empty())
        return fail("Failed to set the cloud service address: not an http:// or https:// address of a host: " + *url);
    return {};
}

Result<Reply> set_base_url(const Call& call) {
    // Slashes are cut before the check and the write, so what is checked is what is stored. The
    // request paths registered below begin with a slash of their own.
    const std::optional<std::string> url = without_trailing_slashes(call.args.str("url"));
    // Checked before the database is opened, so a refused address leaves the stored one as it was.
    TRY_STATUS(check_base_url_override(url));
    TRY_STATUS(with_settings_table([&](store::Db& db) { return store::write_merrow_base_url(db, url); }));
    return nullptr;
}

Result<Reply> get_api_key(const Call&) {
    auto key = TRY(with_settings_table([](store::Db& db) { return store::read_merrow_api_key(db); }));
    return platform::or_null(key);
}

Result<Reply> store_api_key(const Call& call) {
    TRY_STATUS(with_settings_table([&](store::Db& db) { return store::store_merrow_api_key(db, call.args.str("key")); }));
    return nullptr;
}

Result<Reply> clear_api_key(const Call&) {
    TRY_STATUS(with_settings_table([](store::Db& db) { return store::clear_merrow_api_key(db); }));
    return nullptr;
}

Result<Reply> open_browser(const Call& call) {
    if (auto opened = open_web_page(call.args.str("url")); !opened) return fail("Could not open browser: " + opened.error());
    return nullptr;
}

// The handler owns its copy of the path, because it stays in the table long after this call has
// returned.
commands::Handler keyed_get(std::string path) {
    return [path = std::move(path)](const Call&) -> Result<Reply> { return TRY(merrow_keyed_request("GET", path)); };
}

// The device name may be left out, unlike the poll address in the next handler.
Result<Reply> link_device(const Call& call) { return to_json(TRY(merrow_link_device(call.args.opt_str("deviceName")))); }

Result<Reply> poll_link(const Call& call) { return to_json(TRY(merrow_poll_link(call.args.str("pollUrl")))); }

Result<Reply> download_update(const Call& call) {
    // The reply is the path of the downloaded installer, which the caller passes back as
    // "installerPath" to apply it.
    return TRY(download_desktop_update(call.app, call.args.str("downloadUrl"), call.args.str("version"),
                                       call.args.str("assetName")));
}

Result<Reply> apply_update(const Call& call) {
    // On success this also asks the app to exit, so the null reply is given while the app is
    // already closing.
    TRY_STATUS(apply_desktop_update(call.app, call.args.str("installerPath")));
    return nullptr;
}

Result<Reply> download_and_apply_update(const Call& call) {
    // Stops at the first failing step, so nothing is launched unless the download and its
    // signature check went through.
    TRY_STATUS(download_and_apply_desktop_update(call.app, call.args.str("downloadUrl"), call.args.str("version"),
                                                 call.args.str("assetName")));
    return nullptr;
}
}  // namespace

void register_commands(commands::HandlerTable& table) {
    table.add("merrow_get_base_url", [](const Call&) -> Result<Reply> { return merrow_base(); });
    table.add("merrow_set_base_url", set_base_url);
    table.add("merrow_get_api_key", get_api_key);
    table.add("merrow_store_api_key", store_api_key);
    table.add("merrow_clear_api_key", clear_api_key);
    table.add("merrow_open_browser", open_browser);
    // Only the handler is built here; the request goes out each time the command is called.
    table.add("merrow_get_status", keyed_get("/api/v1/status"));
    table.add("merrow_get_billing", keyed_get("/api/v1/billing"));
    table.add("merrow_link_device", link_device);
    table.add("merrow_poll_link", poll_link);
    table.add("merrow_run_initial_sync", [](const Call&) -> Result<Reply> { return TRY(merrow_run_initial_sync()); });
    table.add("merrow_push_local_zevuzoreduz", [](const Call&) -> Result<Reply> { return TRY(merrow_push_local_zevuzoreduz()); });
    table.add("check_desktop_update", [](const Call& call) -> Result<Reply> {
        auto found = TRY(desktop_update_check_of_this_start(call.app));
        // Finding no update is a normal answer, sent as null, and is distinct from a failed check,
        // which returns its error above.
        return found ? to_json(*found) : Reply(nullptr);
    });
    table.add("download_desktop_update", download_update);
    table.add("apply_desktop_update", apply_update);
    table.add("download_and_apply_desktop_update", download_and_apply_update);
    table.add("merrow_get_sync_diagnostics", [](const Call&) -> Result<Reply> { return merrow_get_sync_diagnostics(); });
}
}  // namespace online
