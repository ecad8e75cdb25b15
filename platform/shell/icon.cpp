#include "platform/shell/icon.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace platform::shell {
namespace {
constexpr int kSize = 32;

// A rounded dark tile with five light level bars: drawn once, so no image file ships with the shell.
std::array<uint8_t, kSize * kSize * 4> draw_icon() {
    std::array<uint8_t, kSize * kSize * 4> px{};
    const int bars[5] = {8, 14, 20, 12, 6};
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            uint8_t* p = &px[(y * kSize + x) * 4];
            const double cx = std::max(0.0, std::abs(x - 15.5) - 11.5), cy = std::max(0.0, std::abs(y - 15.5) - 11.5);
            if (std::hypot(cx, cy) > 4.0) continue;  // outside the rounded corners
            p[0] = 17, p[1] = 24, p[2] = 39, p[3] = 255;
            const int bar = (x - 6) / 4;
            if ((x - 6) % 4 < 3 && x >= 6 && bar < 5 && std::abs(y - 16) * 2 < bars[bar])
                p[0] = 56, p[1] = 189, p[2] = 248;
        }
    return px;
}
}  // namespace

GdkPixbuf* default_window_icon() {
    static const auto pixels = draw_icon();
    return gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, kSize, kSize, kSize * 4, nullptr,
                                    nullptr);
}
}  // namespace platform::shell
