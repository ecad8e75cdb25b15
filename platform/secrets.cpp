#include "platform/secrets.hpp"

#include <fmt/format.h>
#include <libsecret/secret.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/result.hpp"
#include "platform/serial_lane.hpp"
#include "platform/text_cuts.hpp"

namespace platform::secrets {
namespace {
std::atomic<std::chrono::milliseconds::rep> g_answer_limit_ms{3000};
std::atomic<std::chrono::milliseconds::rep> g_prompt_limit_ms{120000};

struct SchemaUnref {
    void operator()(SecretSchema* s) const { secret_schema_unref(s); }
};
struct TableUnref {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct ObjectUnref {
    void operator()(gpointer o) const { g_object_unref(o); }
};
struct ItemsFree {
    void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};
using SchemaPtr = std::unique_ptr<SecretSchema, SchemaUnref>;
using TablePtr = std::unique_ptr<GHashTable, TableUnref>;
using ServicePtr = std::unique_ptr<SecretService, ObjectUnref>;
using CollectionPtr = std::unique_ptr<SecretCollection, ObjectUnref>;
using ItemsPtr = std::unique_ptr<GList, ItemsFree>;

// The schema declares every attribute as a string; libsecret refuses undeclared ones.
SchemaPtr make_schema(const EntryKey& key) {
    TablePtr types(g_hash_table_new(g_str_hash, g_str_equal));
    for (const auto& [name, value] : key.attributes)
        g_hash_table_insert(types.get(), const_cast<char*>(name.c_str()), GINT_TO_POINTER(SECRET_SCHEMA_ATTRIBUTE_STRING));
    return SchemaPtr(secret_schema_newv(key.schema.c_str(), SECRET_SCHEMA_NONE, types.get()));
}

// Borrows the key's strings; the table must not outlive the key.
TablePtr make_attributes(const EntryKey& key) {
    TablePtr table(g_hash_table_new(g_str_hash, g_str_equal));
    for (const auto& [name, value] : key.attributes)
        g_hash_table_insert(table.get(), const_cast<char*>(name.c_str()), const_cast<char*>(value.c_str()));
    return table;
}

Error locked() { return {Error::Kind::Locked, kLockedText}; }
Error no_answer() { return {Error::Kind::NoAnswer, kNoAnswerText}; }

// A service that answers in shapes the protocol does not have is there and may hold the value,
// as a locked one may: its failure is never read as "no entry".
bool answered_wrongly(const GError* error) {
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_SIGNATURE) ||
           g_error_matches(error, SECRET_ERROR, SECRET_ERROR_PROTOCOL);
}

Error service_error(GError* error) {
    // The service's own words, cut: a service can make them as long as it likes.
    const std::string said = platform::first_scalars(error && error->message ? error->message : "unknown error", 300);
    Error out{Error::Kind::Unreachable, "secret service: " + said};
    if (error && (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
                  g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)))
        out = no_answer();
    else if (error && g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        out = locked();
    else if (error && answered_wrongly(error))
        out.kind = Error::Kind::Faulty;
    if (error) g_error_free(error);
    return out;
}

// One request to the service, an item of the keyring's lane: every libsecret call of the process
// runs there, one at a time, never on a caller's thread (the window's least of all). The caller
// waits for it within its deadline, which runs from the moment the request starts (not while it
// waits behind another's unlock prompt) and which each answer of the service moves on: a service
// that answers slowly is waited for as long as it keeps answering, one that stops answering fails
// the request a bound after its last answer. While the service waits for the person at its unlock
// prompt, the bound is the prompt's.
class Job {
public:
    Job(platform::LaneItem& item, GCancellable* cancellable, std::atomic<bool>& prompting)
        : item_(item), cancellable_(cancellable), prompting_(prompting) {}
    GCancellable* cancellable() const { return cancellable_; }
    void wait_for_prompt() {
        prompting_ = true;
        item_.allow(std::chrono::milliseconds(g_prompt_limit_ms.load()));
    }
    void wait_for_answer() {
        item_.allow(std::chrono::milliseconds(g_answer_limit_ms.load()));
        prompting_ = false;
    }
    // An answer of the service came in.
    void answered() {
        if (!prompting_) item_.extend(std::chrono::milliseconds(g_answer_limit_ms.load()));
    }

private:
    platform::LaneItem& item_;
    GCancellable* cancellable_;
    std::atomic<bool>& prompting_;  // read by the caller when the deadline passes
};

// The request running now, told of each answer that reaches the process on the session bus.
std::mutex g_running_mutex;
Job* g_running = nullptr;

GDBusMessage* note_answer(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    const GDBusMessageType type = g_dbus_message_get_message_type(message);
    if (incoming && (type == G_DBUS_MESSAGE_TYPE_METHOD_RETURN || type == G_DBUS_MESSAGE_TYPE_ERROR)) {
        std::lock_guard lock(g_running_mutex);
        if (g_running) g_running->answered();
    }
    return message;
}

// The keyring's lane, under a main context of its own (libsecret's objects keep the context they
// were made in), and the filter that hears the service's answers.
struct Keyring {
    platform::Runtime runtime;
    platform::SerialLane lane{runtime};
    GMainContext* context = g_main_context_new();
    // The session bus is held for good: the process shares one connection to it only while
    // someone holds it, and libsecret's calls must come over the one the filter is on.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    Keyring() {
        if (bus) g_dbus_connection_add_filter(bus, note_answer, nullptr, nullptr);
    }
    static Keyring& instance() {
        static Keyring* keyring = new Keyring();  // lives as long as the process
        return *keyring;
    }
};

// The request as the one running, under the keyring's main context, for its scope.
class Running {
public:
    Running(Job& job, GMainContext* context) : context_(context) {
        std::lock_guard lock(g_running_mutex);
        g_running = &job;
        g_main_context_push_thread_default(context_);
    }
    ~Running() {
        g_main_context_pop_thread_default(context_);
        std::lock_guard lock(g_running_mutex);
        g_running = nullptr;
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    GMainContext* context_;
};

template <class T>
Outcome<T> on_secrets_thread(std::function<Outcome<T>(Job&)> work) {
    struct Shared {
        std::mutex mutex;
        std::optional<Outcome<T>> result;
        std::atomic<bool> prompting{false};
        GCancellable* cancellable = g_cancellable_new();
        ~Shared() { g_object_unref(cancellable); }
    };
    auto shared = std::make_shared<Shared>();
    Keyring& keyring = Keyring::instance();
    auto posted = keyring.lane.post(
        [shared, work = std::move(work), context = keyring.context](platform::LaneItem& item) {
            item.on_cancel([shared] { g_cancellable_cancel(shared->cancellable); });
            Job job(item, shared->cancellable, shared->prompting);
            Running running(job, context);
            Outcome<T> result = work(job);
            std::lock_guard lock(shared->mutex);
            shared->result = std::move(result);
        },
        [shared](const std::string& what) {
            std::lock_guard lock(shared->mutex);
            shared->result = std::unexpected(Error{Error::Kind::Unreachable, "secret service: " + what});
        },
        std::chrono::milliseconds(g_answer_limit_ms.load()));
    const bool finished = posted.item->wait();
    std::lock_guard lock(shared->mutex);
    if (!finished || !shared->result) return std::unexpected(shared->prompting ? locked() : no_answer());
    return std::move(*shared->result);
}

// Passes a failure of an Outcome<void> up.
#define SECRETS_TRY(expr)                                                  \
    do {                                                                   \
        if (auto _done = (expr); !_done) return std::unexpected(_done.error()); \
    } while (0)

Outcome<ServicePtr> open_service(Job& job) {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, job.cancellable(), &error);
    if (!service) return std::unexpected(service_error(error));
    return ServicePtr(service);
}

// Unlocks the objects (items or collections) through the service's prompt; Locked when any of
// them stays locked (no prompt on this desktop, or the person dismissed it).
Outcome<void> unlock(Job& job, SecretService* service, GList* objects) {
    job.wait_for_prompt();
    GList* unlocked = nullptr;
    GError* error = nullptr;
    secret_service_unlock_sync(service, objects, job.cancellable(), &unlocked, &error);
    job.wait_for_answer();
    const guint count = g_list_length(unlocked);
    g_list_free_full(unlocked, g_object_unref);
    if (error) return std::unexpected(service_error(error));
    if (count < g_list_length(objects)) return std::unexpected(locked());
    return {};
}

// Every entry under the key, locked ones too (a plain lookup passes over those in silence).
Outcome<ItemsPtr> find_items(Job& job, SecretService* service, const EntryKey& key) {
    auto schema = make_schema(key);
    auto attributes = make_attributes(key);
    GError* error = nullptr;
    GList* items = secret_service_search_sync(service, schema.get(), attributes.get(), SECRET_SEARCH_ALL,
                                              job.cancellable(), &error);
    if (error) {
        g_list_free_full(items, g_object_unref);
        return std::unexpected(service_error(error));
    }
    return ItemsPtr(items);
}

// The entries among `items` that are locked, unlocked through the prompt.
Outcome<void> unlock_locked(Job& job, SecretService* service, GList* items) {
    GList* locked_items = nullptr;
    for (GList* i = items; i; i = i->next)
        if (secret_item_get_locked(SECRET_ITEM(i->data))) locked_items = g_list_append(locked_items, i->data);
    if (!locked_items) return {};
    auto unlocked = unlock(job, service, locked_items);
    g_list_free(locked_items);
    return unlocked;
}

// The default collection unlocked, when there is one (a store without one makes it).
Outcome<void> unlock_default_collection(Job& job, SecretService* service) {
    GError* error = nullptr;
    CollectionPtr collection(secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                                              job.cancellable(), &error));
    if (error) return std::unexpected(service_error(error));
    if (!collection || !secret_collection_get_locked(collection.get())) return {};
    GList* objects = g_list_append(nullptr, collection.get());
    auto unlocked = unlock(job, service, objects);
    g_list_free(objects);
    return unlocked;
}
}  // namespace

std::chrono::milliseconds answer_limit() { return std::chrono::milliseconds(g_answer_limit_ms.load()); }
void set_answer_limit(std::chrono::milliseconds limit) { g_answer_limit_ms = limit.count(); }
void set_prompt_limit(std::chrono::milliseconds limit) { g_prompt_limit_ms = limit.count(); }

Outcome<void> store(const EntryKey& key, std::string_view label, std::string_view secret) {
    // The request owns copies of what it uses: a caller that gave up on it is gone.
    return on_secrets_thread<void>([key, label = std::string(label), secret = std::string(secret)](Job& job) -> Outcome<void> {
        ServicePtr service = TRY(open_service(job));
        SECRETS_TRY(unlock_default_collection(job, service.get()));
        auto schema = make_schema(key);
        auto attributes = make_attributes(key);
        SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
        GError* error = nullptr;
        const bool stored = secret_service_store_sync(service.get(), schema.get(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                      label.c_str(), value, job.cancellable(), &error);
        secret_value_unref(value);  // wipes the copy
        if (!stored) return std::unexpected(service_error(error));
        return {};
    });
}

Outcome<std::optional<std::string>> read(const EntryKey& key) {
    return on_secrets_thread<std::optional<std::string>>([key](Job& job) -> Outcome<std::optional<std::string>> {
        ServicePtr service = TRY(open_service(job));
        ItemsPtr items = TRY(find_items(job, service.get(), key));
        if (!items) return std::optional<std::string>();
        SECRETS_TRY(unlock_locked(job, service.get(), items.get()));
        SecretItem* item = SECRET_ITEM(items->data);
        GError* error = nullptr;
        if (!secret_item_load_secret_sync(item, job.cancellable(), &error)) return std::unexpected(service_error(error));
        SecretValue* value = secret_item_get_secret(item);
        if (!value) return std::unexpected(locked());
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        std::string text(bytes, length);
        secret_value_unref(value);
        return std::optional<std::string>(std::move(text));
    });
}

Outcome<void> remove(const EntryKey& key) {
    return on_secrets_thread<void>([key](Job& job) -> Outcome<void> {
        ServicePtr service = TRY(open_service(job));
        ItemsPtr items = TRY(find_items(job, service.get(), key));
        SECRETS_TRY(unlock_locked(job, service.get(), items.get()));
        for (GList* i = items.get(); i; i = i->next) {
            GError* error = nullptr;
            if (!secret_item_delete_sync(SECRET_ITEM(i->data), job.cancellable(), &error))
                return std::unexpected(service_error(error));
        }
        return {};
    });
}

Outcome<void> check_writable() {
    return on_secrets_thread<void>([](Job& job) -> Outcome<void> {
        ServicePtr service = TRY(open_service(job));
        return unlock_default_collection(job, service.get());
    });
}
}  // namespace platform::secrets
