#pragma once
#include "platform/app.hpp"

namespace analysis {
// Registers the analyses that the background jobs of imports and splits (audio/) run: the peaks
// of the mix and of the channels, and the speech-activity scan.
void register_analysis_state(platform::App& app);
}  // namespace analysis
