#pragma once
// Where the service tokens come from: the user settings, which fall back to the environment
// variables REPLICATE_API_TOKEN and HF_TOKEN when the stored value is blank.
#include <optional>
#include <string>

#include "platform/result.hpp"

namespace pipeline {
struct ReplicateCredentials {
    std::optional<std::string> replicate_token;  // effective value; nullopt: none anywhere
    std::optional<std::string> hf_token;         // effective value
    bool stored_token_set = false;               // the stored token is non-blank after trimming
};

// Fails with the store's error text when the settings cannot be read.
Result<ReplicateCredentials> read_replicate_credentials();
}  // namespace pipeline
