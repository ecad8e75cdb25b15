#include "golden/async_run.hpp"

#include <exception>
#include <fmt/format.h>

#include "golden/result_file.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/runtime.hpp"

namespace golden {
namespace {
using platform::json;

// The operation's slimmed result, or its failure. Whatever it throws becomes the failure's text:
// a run that ended without its event would leave the interface waiting for an hour.
Result<json> finish_operation(const GoldenOperation& operation, const GoldenFfmpegRequest& request) {
    try {
        json result = TRY(operation(request));
        return golden_ffmpeg_finish(request.transcript_id, request.cmd, result);
    } catch (const std::exception& e) {
        return fail(fmt::format("{} failed: {}", request.cmd, e.what()));
    } catch (...) {
        return fail(fmt::format("{} failed: unknown error", request.cmd));
    }
}

void emit_ignoring_failure(platform::App& app, const json& payload) {
    try {
        app.emit(kGoldenFfmpegDoneEvent, payload);
    } catch (...) {
        // The interface falls back on its own time-out; nothing here can tell it more.
    }
}

void run(platform::App& app, const std::string& id, const GoldenFfmpegRequest& request,
         std::chrono::steady_clock::time_point started, const GoldenOperation& operation) {
    auto outcome = finish_operation(operation, request);
    if (outcome) {
        emit_ignoring_failure(app, json{{"cmd", request.cmd}, {"id", id}, {"result", std::move(*outcome)}});
        platform::log::info(platform::log::tags::kGolden, fmt::format("recipe_ffmpeg async ok cmd={} id={} duration_ms={}", request.cmd, id,
                                        golden_elapsed_ms(started)));
        return;
    }
    emit_ignoring_failure(app, json{{"cmd", request.cmd}, {"error", outcome.error()}, {"id", id}});
    platform::log::error(platform::log::tags::kGolden, fmt::format("recipe_ffmpeg async failed cmd={} id={} err={}", request.cmd, id, outcome.error()));
}
}  // namespace

long long golden_elapsed_ms(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

void spawn_golden_async_run(platform::App& app, std::string id, GoldenFfmpegRequest request,
                            std::chrono::steady_clock::time_point started, GoldenOperation operation) {
    app.runtime().spawn([&app, id = std::move(id), request = std::move(request), started, operation = std::move(operation)] {
        run(app, id, request, started, operation);
    });
}
}  // namespace golden
