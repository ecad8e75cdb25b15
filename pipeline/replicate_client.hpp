#pragma once
// The speech-recognition side of the service: file upload, prediction creation and reads, and
// where the token comes from. Each call is one self-contained exchange; nothing is kept.
#include <optional>
#include <string>

#include "platform/json.hpp"

namespace pipeline {
// The address under which the service can read the uploaded file.
Result<std::string> upload_file_to_replicate(const std::string& file_path);

struct PredictionRequest {
    std::string audio_url;
    std::optional<std::string> webhook_url;
    std::string model_version;
    std::string api_token;  // used instead of the stored token when not empty
    std::string hf_token;   // used instead of the stored one when not empty
    std::string prompt;
};

// The creation body: sorted keys, the model's fixed options.
platform::json prediction_body(const PredictionRequest& request, const std::string& hf_token);
// Both answer `ReplicatePrediction`.
Result<platform::ordered_json> create_replicate_prediction(const PredictionRequest& request);
Result<platform::ordered_json> get_replicate_prediction(const std::string& prediction_id);

struct ReplicateConfigStatus {
    bool configured = false;
    bool hf_configured = false;
    std::string source;  // "db", "env" or "none"
};
// From whether the settings row holds a token and the effective Hugging Face token.
ReplicateConfigStatus config_status_of(bool stored_token_set, const std::optional<std::string>& hf_token);
// Fails with the store's error text when the settings cannot be read.
Result<ReplicateConfigStatus> replicate_config_status();
}  // namespace pipeline
