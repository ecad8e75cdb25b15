/*
 * Reads a whole file, overwrites up to `count` bytes from its midpoint with a position-dependent
 * pattern and writes it back at the same length; short files get fewer.
 */
#include "analysis/tests/media.hpp"

#include <fstream>
#include <iterator>

namespace analysis_testing {
void damage_middle(const std::string& path, std::size_t count) {
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + count && i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 37) & 0xFF);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
}  // namespace analysis_testing
