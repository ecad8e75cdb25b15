/*
 * Takes diagnostic records from commands and passes them to their logs. Perf and timing events are
 * queued on two shared objects kept in the app, while usage traces go straight to a logging
 * function whose failure becomes the command's. The state must be registered before an event
 * command runs, because the handlers dereference what they look up, and closing comes last.
 */
#include "core/diagnostics.hpp"

#include "core/perf_log.hpp"
#include "core/timing_log.hpp"
#include "core/usage_trace.hpp"

namespace core {
namespace {
using platform::json;
using commands::Call;
using commands::Reply;

Result<Reply> append_perf_events(const Call& call) {
    const json& events = call.args.value("events");
    if (!events.empty()) call.app.state<PerfLog>()->enqueue(events.get<std::vector<json>>());
    return Reply(nullptr);
}

Result<Reply> append_transcript_timing_event(const Call& call) {
    // Parsing comes first, so malformed eventJson fails the command and nothing is queued.
    json event = TRY(platform::parse_json(call.args.str("eventJson")));
    // A full channel is not the interface's problem: the event is dropped quietly.
    (void)call.app.state<TimingLog>()->enqueue(call.args.str("id"), std::move(event));
    return Reply(nullptr);
}

Result<Reply> append_usage_trace(const Call& call) {
    TRY_STATUS(append_usage_trace_log(call.args.str("line"), call.args.opt_str("transcriptId")));
    return Reply(nullptr);
}

Result<Reply> get_transcript_perf_log_path(const Call& call) {
    return Reply(TRY(transcript_perf_log_path(call.args.str("transcriptId"))));
}
}  // namespace

void register_diagnostics_state(platform::App& app) {
    app.manage(std::make_shared<PerfLog>());
    app.manage(std::make_shared<TimingLog>());
}

void close_diagnostics_writers(platform::App& app) {
    if (auto perf = app.state<PerfLog>()) perf->close();
    if (auto timing = app.state<TimingLog>()) timing->close();
}

void register_diagnostics_commands(commands::HandlerTable& table) {
    table.add("append_perf_events", append_perf_events);
    table.add("append_transcript_timing_event", append_transcript_timing_event);
    // The command's name is not the handler's here: append_usage_trace_log is also the function
    // that handler calls.
    table.add("append_usage_trace_log", append_usage_trace);
    table.add("get_transcript_perf_log_path", get_transcript_perf_log_path);
}
}  // namespace core
