#pragma once
// Where the service tokens come from: the user settings, which fall back to the environment
// variables REPLICATE_API_TOKEN and HF_TOKEN when the stored value is blank.
#include <optional>
#include <string>

#include "platform/result.hpp"

namespace pipeline {
struct ReplicateCredentials {
    std::optional<std::string> replicate_token;  // nullopt: none anywhere
    std::optional<std::string> hf_token;
};

// The effective tokens; fails with the store's error text when the settings cannot be read.
Result<ReplicateCredentials> read_replicate_credentials();
// Whether the settings row itself holds a Replicate token that is non-blank after trimming
// (the environment not consulted).
Result<bool> stored_replicate_token_set();
}  // namespace pipeline
