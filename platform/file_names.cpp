/*
 * Reserves the suffix's bytes first, then cuts the stem to the rest: an 8-byte suffix leaves 247.
 */
#include "platform/file_names.hpp"

#include "platform/text_cuts.hpp"

namespace platform {
std::string fitted_file_name(std::string_view stem, std::string_view suffix) {
    const std::size_t room = suffix.size() < kMaxFileNameBytes ? kMaxFileNameBytes - suffix.size() : 0;
    return std::string(utf8_prefix(stem, room)).append(suffix);
}

}  // namespace platform
