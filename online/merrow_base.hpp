#pragma once
#include <optional>
#include <string>

namespace online {
// The cloud service's production address (https, no path, no trailing "/"), a build setting read
// from online/merrow_service.json.
std::string merrow_production_url();

// The cloud service's base address, resolved anew on every call: MERROW_BASE_URL, then the local
// user's `merrowBaseUrl` column, then the production address; trailing "/" removed. Never fails.
std::string merrow_base();

// The text without its trailing "/" (all of them; spaces and anything else stay); none when
// nothing remains.
std::optional<std::string> without_trailing_slashes(std::string url);
}  // namespace online
