/*
 * Reads tokens in two ways: the values in effect after the fallback, and whether the settings row
 * has a Replicate token of its own.
 */
#include "pipeline/replicate_credentials.hpp"

#include "platform/text.hpp"
#include "store/credentials.hpp"
#include "store/user_settings.hpp"

namespace pipeline {
Result<ReplicateCredentials> read_replicate_credentials() {
    auto settings = TRY(store::get_user_settings());
    return ReplicateCredentials{settings.replicateToken, settings.hfToken};
}

// The table has to exist before the row is queried, hence this order.
Result<bool> stored_replicate_token_set() {
    auto db = TRY(store::open_db());
    TRY_STATUS(store::ensure_user_settings_table(db));
    auto current = TRY(store::current_credential(db, store::Credential::ReplicateToken));
    return current.answer && !platform::trim_white_space(*current.answer).empty();
}
}  // namespace pipeline
