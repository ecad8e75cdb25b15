#include "platform/secrets.hpp"

#include <fmt/format.h>
#include <libsecret/secret.h>

#include <memory>

namespace platform::secrets {
namespace {
struct SchemaUnref {
    void operator()(SecretSchema* s) const { secret_schema_unref(s); }
};
struct TableUnref {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using SchemaPtr = std::unique_ptr<SecretSchema, SchemaUnref>;
using TablePtr = std::unique_ptr<GHashTable, TableUnref>;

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

std::string service_error(GError* error) {
    std::string text = fmt::format("secret service: {}", error && error->message ? error->message : "unknown error");
    if (error) g_error_free(error);
    return text;
}
}  // namespace

Status store(const EntryKey& key, std::string_view label, std::string_view secret) {
    auto schema = make_schema(key);
    auto attributes = make_attributes(key);
    const std::string label_text(label), secret_text(secret);
    GError* error = nullptr;
    if (!secret_password_storev_sync(schema.get(), attributes.get(), SECRET_COLLECTION_DEFAULT, label_text.c_str(),
                                     secret_text.c_str(), nullptr, &error))
        return fail(service_error(error));
    return {};
}

Result<std::optional<std::string>> read(const EntryKey& key) {
    auto schema = make_schema(key);
    auto attributes = make_attributes(key);
    GError* error = nullptr;
    gchar* secret = secret_password_lookupv_sync(schema.get(), attributes.get(), nullptr, &error);
    if (error) return fail(service_error(error));
    if (!secret) return std::optional<std::string>();
    std::string text(secret);
    secret_password_free(secret);  // wipes the copy libsecret handed out
    return std::optional<std::string>(std::move(text));
}

Status remove(const EntryKey& key) {
    auto schema = make_schema(key);
    auto attributes = make_attributes(key);
    GError* error = nullptr;
    // FALSE without an error means there was nothing to remove.
    secret_password_clearv_sync(schema.get(), attributes.get(), nullptr, &error);
    if (error) return fail(service_error(error));
    return {};
}
}  // namespace platform::secrets
