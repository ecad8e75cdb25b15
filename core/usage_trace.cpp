/*
 * Builds one stamped entry and appends it first to the global trace, then to the transcript's
 * copy, and last sends the unstamped line to the log. A failure on the global file returns at
 * once, so the later steps do not run.
 */
#include "core/usage_trace.hpp"

#include "core/trace_file.hpp"
#include "platform/log.hpp"
#include "platform/time.hpp"
#include "store/paths.hpp"

namespace core {
namespace {
// The transcript's copy is a convenience: nothing about it may fail the call.
void append_transcript_copy(const std::string& transcript_id, const std::string& entry) {
    auto dir = store::get_transcript_dir(transcript_id);
    if (!dir) return;
    if (auto file = TraceFile::open(*dir + "/usage-trace.log")) (void)file->append(entry);
}
}  // namespace

Status append_usage_trace_log(const std::string& line, const std::optional<std::string>& transcript_id) {
    const std::string logs = TRY(store::tavik_logs_dir());
    const std::string entry = trace_entry(platform::rfc3339_utc_now(), line);
    {
        // The block closes the global file before the transcript's copy is opened.
        TraceFile global = TRY(TraceFile::open(logs + "/usage-trace.log"));
        TRY_STATUS(global.append(entry));
    }
    if (transcript_id && !transcript_id->empty()) append_transcript_copy(*transcript_id, entry);
    platform::log::info(line);
    return {};
}
}  // namespace core
