/*
 * Loads a file through read_file_bytes and returns it only when the whole content is valid UTF-8,
 * never repaired.
 */
#include "desktop/file_io.hpp"

#include "desktop/file_bytes.hpp"
#include "platform/json.hpp"

namespace desktop {
Result<std::string> read_utf8_file(const std::string& path, std::uint64_t max_bytes) {
    std::string text = TRY(read_file_bytes(path, max_bytes));
    if (!platform::is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
    return text;
}
}  // namespace desktop
