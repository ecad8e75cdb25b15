#include "platform/secrets.hpp"

#include <fmt/format.h>
#include <libsecret/secret.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/result.hpp"

namespace platform::secrets {
namespace {
using Clock = std::chrono::steady_clock;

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

Error service_error(GError* error) {
    Error out{Error::Kind::Unreachable,
              fmt::format("secret service: {}", error && error->message ? error->message : "unknown error")};
    if (error && (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
                  g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)))
        out = no_answer();
    else if (error && g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        out = locked();
    if (error) g_error_free(error);
    return out;
}

// One request to the service, run on the secrets thread. The caller waits for it until its
// deadline: the answer bound, moved on while the service waits for the person at its prompt.
class Job {
public:
    Job() : cancellable_(g_cancellable_new()) {}
    virtual ~Job() { g_object_unref(cancellable_); }

    GCancellable* cancellable() const { return cancellable_; }
    void wait_for_prompt() { move_deadline(std::chrono::milliseconds(g_prompt_limit_ms.load()), true); }
    void wait_for_answer() { move_deadline(std::chrono::milliseconds(g_answer_limit_ms.load()), false); }

    // On the secrets thread: runs the request unless its caller gave up on it while it waited.
    void execute() {
        {
            std::lock_guard lock(mutex_);
            if (abandoned_) return;
        }
        run();
        std::lock_guard lock(mutex_);
        finished_ = true;
        changed_.notify_all();
    }

    // On the caller's thread: true once the request finished, false when its deadline passed
    // first (the request is then cancelled; `prompting` says whether the prompt was showing).
    bool await(bool& prompting) {
        std::unique_lock lock(mutex_);
        while (!finished_) {
            if (Clock::now() >= deadline_) {
                abandoned_ = true;
                prompting = prompting_;
                lock.unlock();
                g_cancellable_cancel(cancellable_);
                return false;
            }
            changed_.wait_until(lock, deadline_);
        }
        return true;
    }

protected:
    virtual void run() = 0;
    std::mutex mutex_;

private:
    void move_deadline(std::chrono::milliseconds limit, bool prompting) {
        std::lock_guard lock(mutex_);
        deadline_ = Clock::now() + limit;
        prompting_ = prompting;
        changed_.notify_all();
    }

    GCancellable* cancellable_;
    std::condition_variable changed_;
    bool finished_ = false, abandoned_ = false, prompting_ = false;
    Clock::time_point deadline_ = Clock::now() + std::chrono::milliseconds(g_answer_limit_ms.load());
};

template <class T>
class TypedJob : public Job {
public:
    explicit TypedJob(std::function<Outcome<T>(Job&)> work) : work_(std::move(work)) {}
    Outcome<T> take() {
        std::lock_guard lock(mutex_);
        return std::move(*result_);
    }

private:
    void run() override {
        Outcome<T> result = work_(*this);
        std::lock_guard lock(mutex_);
        result_ = std::move(result);
    }
    std::function<Outcome<T>(Job&)> work_;
    std::optional<Outcome<T>> result_;
};

// Every libsecret call of the process runs on this one thread, in order, under a main context
// of its own, so no caller's thread (the window's least of all) ever waits on the bus itself.
class SecretsThread {
public:
    static SecretsThread& instance() {
        static SecretsThread* thread = new SecretsThread();  // lives as long as the process
        return *thread;
    }
    void submit(std::shared_ptr<Job> job) {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
        ready_.notify_one();
    }

private:
    SecretsThread() { std::thread([this] { loop(); }).detach(); }
    void loop() {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !queue_.empty(); });
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            job->execute();
        }
    }
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::shared_ptr<Job>> queue_;
};

template <class T>
Outcome<T> on_secrets_thread(std::function<Outcome<T>(Job&)> work) {
    auto job = std::make_shared<TypedJob<T>>(std::move(work));
    SecretsThread::instance().submit(job);
    bool prompting = false;
    if (!job->await(prompting)) return std::unexpected(prompting ? locked() : no_answer());
    return job->take();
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
