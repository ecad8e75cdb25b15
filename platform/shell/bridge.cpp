/*
 * Carries JSON between a web page and the shell. A call from the page reaches on_message as text
 * holding a name and arguments; it is parsed and given to the command handler, whose result
 * travels back through answer() as an envelope that settles the page's promise. Events and the
 * request to finish before closing go the other way, as script that calls functions the injected
 * script defined on window. on_message, deliver_event and await_before_close each check the view's
 * current address, since a view can move to another page after the bridge is installed.
 */
#include "platform/shell/bridge.hpp"

#include <atomic>
#include <nlohmann/json.hpp>

#include "platform/json.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/shell/main_thread.hpp"
#include "platform/shell/navigation.hpp"

namespace platform::shell {
namespace {
// The same name is written out in the script (messageHandlers.tavik) and in the signal detail that
// install_bridge connects to. All three must change together, or messages from the page no longer
// reach on_message.
constexpr const char* kHandlerName = "tavik";

// Captures the message handler before any page script runs, so a page cannot redirect the bridge.
// Listeners get the event's payload. The delivery hook is the one entry point for the shell's events.
constexpr const char* kBridgeScript = R"JS((function () {
  'use strict';
  if (location.protocol !== 'tavik:' || location.host !== 'localhost' || window.__tavikBridge) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.tavik;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const listeners = new Map();
  const asText = (e) => (typeof e === 'string' ? e : e && e.message ? String(e.message) : String(e));

  function invoke(name, args) {
    let message;
    try {
      message = JSON.stringify({ name: String(name), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(asText(e));
    }
    return post(message).then(
      (reply) => {
        const envelope = JSON.parse(reply);
        if (envelope.ok) return envelope.value;
        throw envelope.error;
      },
      (e) => { throw asText(e); });
  }

  function listen(event, handler) {
    const name = String(event);
    let set = listeners.get(name);
    if (!set) listeners.set(name, (set = new Set()));
    const entry = (payload) => handler(payload);
    set.add(entry);
    return () => { set.delete(entry); };
  }

  function deliver(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const entry of Array.from(set)) {
      try { entry(payload); } catch (e) { console.error('[tavik:bridge] listener of ' + event + ' failed', e); }
    }
  }

  // Work the page asks the shell to await before the window closes (its pending saves).
  const closing = new Set();
  function beforeClose(handler) {
    const entry = () => handler();
    closing.add(entry);
    return () => { closing.delete(entry); };
  }
  // The shell sends this key behind the keys the window has received but the page not yet taken
  // (the web view hands the page one key at a time) when it asks the page to close: once it
  // arrives, every key typed before the close is in the page. It is the shell's alone: the page
  // never sees it.
  const isCloseMark = (e) => e.key === 'F24' || e.keyCode === 135;
  let closeMarkArrived = null;
  for (const type of ['keydown', 'keypress', 'keyup']) {
    window.addEventListener(type, (e) => {
      if (!isCloseMark(e) || !e.isTrusted) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      if (type === 'keydown' && closeMarkArrived) closeMarkArrived();
    }, true);
  }
  // Bounded: a view that never gets the key (not yet shown) closes without it.
  const CLOSE_MARK_WAIT_MS = 1000;
  function keysTaken() {
    return new Promise((resolve) => {
      closeMarkArrived = resolve;
      setTimeout(resolve, CLOSE_MARK_WAIT_MS);
    }).then(() => { closeMarkArrived = null; });
  }
  function runClosing(markSent) {
    return (markSent ? keysTaken() : Promise.resolve()).then(() => {
      const runs = Array.from(closing, (entry) => Promise.resolve().then(entry).catch((e) => {
        console.error('[tavik:bridge] work before closing failed', e);
      }));
      return Promise.all(runs).then(() => null);
    });
  }

  const fixed = (value) => ({ value, enumerable: false, configurable: false, writable: false });
  Object.defineProperty(window, '__tavikBridge', fixed(Object.freeze({ invoke, listen, beforeClose })));
  Object.defineProperty(window, '__tavikDeliver', fixed(deliver));
  Object.defineProperty(window, '__tavikClosing', fixed(runClosing));
})();)JS";

// Writes a value as text that can stand inside script source. Non-ASCII characters are escaped, so
// the result is plain ASCII, and bytes that are not UTF-8 are replaced, because dump would
// otherwise throw on them.
std::string js_literal(const json& value) { return value.dump(-1, ' ', true, json::error_handler_t::replace); }

// One page request awaiting its reply; released on the main thread by the one reply it gets.
struct PendingReply {
    // Both pointers hold a reference taken in on_message, because the reply may come long after
    // the signal handler has returned. answer() gives both back.
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    // Set by the first answer; a further call that finds it set returns without replying.
    std::atomic<bool> answered{false};
};

// Takes ownership of p with the first call: the posted task sends the reply, drops the references
// and deletes p, so a caller must not use p afterwards. The text is moved into the task because
// the caller's copy may be gone by the time it runs.
void answer(PendingReply* p, std::string text) {
    if (p->answered.exchange(true)) return;
    on_main_thread([p, text = std::move(text)] {
        // The text is JSON, where control characters are escaped, so c_str() does not cut it short
        // at a zero byte.
        JSCValue* value = jsc_value_new_string(p->context, text.c_str());
        webkit_script_message_reply_return_value(p->reply, value);
        g_object_unref(value);
        webkit_script_message_reply_unref(p->reply);
        g_object_unref(p->context);
        delete p;
    });
}

struct ViewBridge {
    WebKitWebView* view;
    // Points at the caller's handler instead of copying it, so a handler that is assigned after
    // install_bridge is still found. on_message tests for an empty one at each message.
    const CommandHandler* handler;
    std::string window;
};

// Splits {"name":"x","args":{"a":1}} into "x" and {"a":1}. A message without args gives an empty
// object, while an explicit null stays null.
Result<std::pair<std::string, json>> parse_message(JSCValue* value) {
    if (!jsc_value_is_string(value)) return fail("Malformed bridge message");
    char* text = jsc_value_to_string(value);
    auto parsed = parse_json(text ? text : "");
    g_free(text);
    // Indexing a missing "name" inserts a null, which is not a string, so a missing name and a
    // name of the wrong type fail alike. is_object() has to come first, as indexing an array or a
    // number by key throws.
    if (!parsed || !parsed->is_object() || !(*parsed)["name"].is_string()) return fail("Malformed bridge message");
    json args = parsed->contains("args") ? (*parsed)["args"] : json::object();
    return std::pair{(*parsed)["name"].get<std::string>(), std::move(args)};
}

// Each path hands the pending reply to answer() or to the handler's callback and returns TRUE,
// which tells WebKit that the reply will come, perhaps later. Refusals are sent as error
// envelopes, so the page's promise rejects with their text.
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    const auto* bridge = static_cast<const ViewBridge*>(data);
    // Made before the checks so that refusals can use the same reply path as results.
    auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                     JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
    const char* uri = webkit_web_view_get_uri(bridge->view);
    if (!is_own_page(uri ? uri : "")) {
        log::warn(log::tags::kBridge, std::string("refused a message from ") + (uri ? uri : "an unknown page"));
        answer(pending, reply_envelope(fail("Commands are accepted only from the application's own pages")));
        return TRUE;
    }
    auto message = parse_message(value);
    if (!message || !*bridge->handler) {
        answer(pending, reply_envelope(fail(message ? "No command handler is installed" : message.error())));
        return TRUE;
    }
    (*bridge->handler)(message->first, std::move(message->second),
                       [pending](Result<ordered_json> r) { answer(pending, reply_envelope(r)); }, bridge->window);
    return TRUE;
}
}  // namespace

std::string reply_envelope(const Result<ordered_json>& result) {
    ordered_json envelope = ordered_json::object();
    envelope["ok"] = result.has_value();
    if (result) envelope["value"] = *result;
    else envelope["error"] = result.error();
    // Non-ASCII text stays as UTF-8 here, since the page reads the envelope with JSON.parse and
    // not as script. Invalid bytes are replaced, so dump does not throw over them.
    return envelope.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

void install_bridge(WebKitWebView* view, const CommandHandler* handler, std::string window) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    // WebKit injects the script only into pages matching this list, which ends with a null
    // pointer.
    const char* own_pages[] = {"tavik://localhost/*", nullptr};
    WebKitUserScript* script = webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, own_pages, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
    // The connection owns the ViewBridge and deletes it when the signal is disconnected or the
    // manager is destroyed.
    g_signal_connect_data(manager, "script-message-with-reply-received::tavik", G_CALLBACK(on_message),
                          new ViewBridge{view, handler, std::move(window)},
                          [](gpointer p, GClosure*) { delete static_cast<ViewBridge*>(p); }, GConnectFlags(0));
}

namespace {
// The key the page's bridge waits for before its work before closing (see the bridge script): sent
// to the view as the window sends a typed key, so the web view queues it behind those it holds.
void send_close_mark(WebKitWebView* view) {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view));
    // A view that is not realized has no window to receive a key; await_before_close then does not
    // promise the page a mark.
    if (!window) return;
    GdkDisplay* display = gdk_window_get_display(window);
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* keyboard = seat ? gdk_seat_get_keyboard(seat) : nullptr;
    // Stays 0 when the keyboard layout has no F24. The page's bridge recognises the mark by its
    // key value or key code, not by this hardware code.
    guint16 keycode = 0;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_F24, &keys, &count) && count > 0)
        keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    // The page's wait ends at the press. The release follows so that the key does not stay down;
    // the bridge swallows both.
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        // gdk_event_free drops a reference to the event's window, so the event needs one of its
        // own.
        event->key.window = GDK_WINDOW(g_object_ref(window));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = GDK_KEY_F24;
        event->key.hardware_keycode = keycode;
        if (keyboard) gdk_event_set_device(event, keyboard);
        gtk_widget_event(GTK_WIDGET(view), event);
        gdk_event_free(event);
    }
}
}  // namespace

void await_before_close(WebKitWebView* view, std::function<void()> done) {
    const char* uri = webkit_web_view_get_uri(view);
    // Calls done before returning, so the caller must be ready for that as well as for a later
    // call.
    if (!is_own_page(uri ? uri : "")) return done();
    // The function's promise settles once the page's own work before closing has settled. The page
    // is asked first and the mark sent after, so the page listens for it before it can arrive.
    const bool mark = gtk_widget_get_realized(GTK_WIDGET(view));
    // With a realized view the body reads "return window.__tavikClosing ?
    // window.__tavikClosing(true) : null;". WebKit waits for the returned promise. Passing false
    // skips the wait for a key that will not be sent, and null covers a page where the bridge is
    // not defined.
    const std::string body = std::string("return window.__tavikClosing ? window.__tavikClosing(") + (mark ? "true" : "false") + ") : null;";
    // The C callback takes a bare pointer, so done lives on the heap until the callback has run
    // it.
    auto* pending = new std::function<void()>(std::move(done));
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer p) {
            auto* finish = static_cast<std::function<void()>*>(p);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value) g_object_unref(value);
            // A failure is logged and done still runs, so an error in the page does not keep the
            // window open.
            if (error) {
                log::warn(log::tags::kBridge, std::string("the page's work before closing failed: ") + error->message);
                g_error_free(error);
            }
            (*finish)();
            delete finish;
        },
        pending);
    if (mark) send_close_mark(view);
}

void deliver_event(WebKitWebView* view, const std::string& event, const json& payload) {
    const char* uri = webkit_web_view_get_uri(view);
    if (!is_own_page(uri ? uri : "")) return;
    // For event "saved" and payload {"n":1} the script ends in __tavikDeliver("saved", {"n":1}).
    // The test in front makes it do nothing in a page without the hook.
    std::string script = "window.__tavikDeliver && window.__tavikDeliver(" + js_literal(event) + ", " +
                         js_literal(payload) + ");";
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}
}  // namespace platform::shell
