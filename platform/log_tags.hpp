#pragma once
// The tag that leads each log line, one per subsystem, from this one table: "[tavik:audio] ",
// "[tavik:waveform] " and the rest. Lines are written as log::info(tags::kAudio, text), or, for a
// sink given as a callback, as tags::kPerf(text).
#include <string>
#include <string_view>

#include "platform/log.hpp"

namespace platform::log {
struct Tag {
    std::string_view prefix;  // the tag and the space after it
    std::string operator()(std::string_view message) const {
        std::string line(prefix);
        line += message;
        return line;
    }
};

inline void info(Tag tag, std::string_view m) { write(Level::Info, tag(m)); }
inline void warn(Tag tag, std::string_view m) { write(Level::Warn, tag(m)); }
inline void error(Tag tag, std::string_view m) { write(Level::Error, tag(m)); }

namespace tags {
inline constexpr Tag kAlign{"[tavik:align] "};
inline constexpr Tag kAssoc{"[tavik:assoc] "};
inline constexpr Tag kAudio{"[tavik:audio] "};
inline constexpr Tag kBridge{"[tavik:bridge] "};
inline constexpr Tag kDesktop{"[tavik:desktop] "};
inline constexpr Tag kDialog{"[tavik:dialog] "};
inline constexpr Tag kEnv{"[tavik:env] "};
inline constexpr Tag kGolden{"[golden] "};
inline constexpr Tag kLane{"[tavik:lane] "};
inline constexpr Tag kMerrow{"[merrow] "};
inline constexpr Tag kMultiTrmDiag{"[tavik:multi-trm-diag] "};
inline constexpr Tag kNotification{"[tavik:notification] "};
inline constexpr Tag kPerf{"[tavik:perf] "};
inline constexpr Tag kShell{"[tavik:shell] "};
inline constexpr Tag kSync{"[tavik:sync] "};
inline constexpr Tag kTimingLog{"[tavik:timing-log] "};
inline constexpr Tag kUsage{"[tavik:usage] "};
inline constexpr Tag kVad{"[tavik:vad] "};
inline constexpr Tag kVersion{"[tavik:version] "};
inline constexpr Tag kWaveform{"[tavik:waveform] "};
}  // namespace tags
}  // namespace platform::log
