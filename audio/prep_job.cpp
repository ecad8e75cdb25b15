/*
 * Turns a list of recordings into one audio file as a job and shows its progress to pollers.
 * start_audio_prep_job registers the job and answers with its id; PrepWork then converts the paths
 * in turn, joins the results when there are two or more, and reports stage, log lines and result
 * through its JobHandle. get_audio_prep_job takes a snapshot of the job and reshapes its payload
 * for the client. The worker relies on the starter having refused an empty list.
 */
#include "audio/prep_job.hpp"

#include <filesystem>
#include <fmt/format.h>

#include "audio/audio_concat.hpp"
#include "audio/convert.hpp"
#include "platform/text.hpp"
#include "platform/time.hpp"
#include "platform/uuid.hpp"

namespace audio {
namespace fs = std::filesystem;
using jobs::JobHandle;
using jobs::JobStatus;
using platform::json;

namespace {
constexpr const char* kNoFilePath = "converter returned no file_path";

// Zero stands for a size that could not be read, so a missing file does not throw here; run takes
// a zero total as the cue to measure again.
std::uint64_t size_or_zero(const std::string& path) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

// The lower-cased text after the last dot of the file name; none for a name without a dot or whose
// only dot is its first character.
std::string extension_of(const std::string& path) {
    std::string ext = fs::path(path).filename().extension().string();
    if (ext.size() <= 1 || !platform::is_valid_utf8(ext)) return {};
    return platform::ascii_lower(ext.substr(1));
}

// The callable handed to the job manager. It owns its input and shares the gate, so it does not
// depend on anything local to start_audio_prep_job.
class PrepWork {
public:
    PrepWork(AudioPrepInput input, std::shared_ptr<jobs::FfmpegGate> gate, std::string started)
        : input_(std::move(input)), gate_(std::move(gate)), started_(std::move(started)) {}

    // Failures inside run, whether from TRY or fail, come back here, so the log line and set_error
    // are written in one place.
    Result<json> operator()(JobHandle& job) {
        auto outcome = run(job);
        if (outcome) return outcome;
        const std::string& e = outcome.error();
        job.append_log(e == kNoFilePath ? line("failed: converter returned no file_path") : line("failed: " + e));
        job.set_error(e);
        return outcome;
    }

private:
    static std::string line(const std::string& text, const std::string& time = platform::rfc3339_utc_now()) {
        return fmt::format("[{}] {}", time, text);
    }

    Result<json> run(JobHandle& job) {
        const auto& paths = input_.paths;
        const std::size_t n = paths.size();
        // Stamped with the time the job was registered, not the time the worker got its turn.
        job.append_log(line(fmt::format("queued {} file(s)", n), started_));
        job.set_stage("queued", 0);

        std::vector<std::string> prepared;
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Conversion covers 0 to 80 percent by files finished: with four files the third
            // starts at 2/4 × 80 = 40. The later stages jump to 85 and 100.
            job.set_stage("converting", static_cast<float>(static_cast<double>(i) / static_cast<double>(n) * 80.0));
            job.append_log(line(fmt::format("convert {}/{}: {}", i + 1, n, paths[i])));
            const std::string ext = extension_of(paths[i]);
            // A failed conversion leaves run at once and the remaining paths are not touched. A
            // file taken as it is gets a reply of the same shape, so the code below handles both
            // alike.
            json reply = ext == "trm" || ext == "m4a"
                             ? TRY(convert_trm_to_mp3_impl(*gate_, ConvertInput{paths[i], input_.transcript_id}))
                             : json{{"file_path", paths[i]}, {"file_size", size_or_zero(paths[i])}};
            if (!reply.contains("file_path") || !reply["file_path"].is_string()) return fail(kNoFilePath);
            prepared.push_back(reply["file_path"].get<std::string>());
            if (reply.contains("file_size") && reply["file_size"].is_number_integer())
                total += reply["file_size"].get<std::uint64_t>();
        }

        job.set_stage("concatenating", 85);
        job.append_log(line(fmt::format("concatenating {} file(s)", prepared.size())));
        // prepared[0] exists because the list is not empty here. For a single file the total is
        // that file's own size, measured afresh when it is 0.
        json result = prepared.size() >= 2
                          ? TRY(concatenate_audio_files_impl(*gate_, AudioConcatInput{prepared, false, input_.transcript_id}))
                          : json{{"file_path", prepared[0]}, {"file_size", total > 0 ? total : size_or_zero(prepared[0])}};

        job.append_log(line("completed"));
        job.set_stage("done", 100);
        // The outcome is handed over through set_result; the returned value is just an empty
        // object.
        job.set_result(result);
        return json::object();
    }

    AudioPrepInput input_;
    std::shared_ptr<jobs::FfmpegGate> gate_;
    std::string started_;
};

// The fallback covers only an absent key. A key holding null comes back as null, which is why the
// caller checks the types of stage and error.
json value_or(const json& object, const char* key, json fallback) {
    auto it = object.find(key);
    return it == object.end() ? fallback : *it;
}

const char* client_status(JobStatus s) {
    switch (s) {
        case JobStatus::Pending:
        case JobStatus::Running: return "running";
        case JobStatus::Done: return "completed";
        case JobStatus::Failed:
        case JobStatus::Cancelled: return "failed";
    }
    return "failed";
}
}  // namespace

json init_audio_prep_payload() {
    return json{{"error", nullptr}, {"logs", json::array()}, {"result", nullptr}, {"stage", "queued"}};
}

json job_snapshot_to_audio_prep_client_json(const jobs::JobSnapshot& s) {
    // A payload that is not an object reads as an empty one, so each lookup below gives its
    // default.
    const json& p = s.payload.is_object() ? s.payload : json::object();
    json stage = value_or(p, "stage", "");
    json error = value_or(p, "error", nullptr);
    return json{{"jobId", s.id},
                {"kind", jobs::kind_wire_name(s.kind)},
                {"status", client_status(s.status)},
                {"stage", stage.is_string() ? stage : json("")},
                {"progressPercent", static_cast<double>(s.pct)},
                {"logs", value_or(p, "logs", json::array())},
                {"result", value_or(p, "result", nullptr)},
                {"error", error.is_string() ? error : json(nullptr)},
                {"queuedAt", s.queued_at},
                {"startedAt", platform::or_null<json>(s.started_at)},
                {"endedAt", platform::or_null<json>(s.ended_at)}};
}

Result<json> start_audio_prep_job(jobs::JobManager& manager, std::shared_ptr<jobs::FfmpegGate> gate,
                                  AudioPrepInput input) {
    if (input.paths.empty()) return fail("No files provided");
    std::string id = "prep_" + platform::uuid_v4();
    // Copied out before input is moved into PrepWork below. Without a transcript the owner is the
    // empty string.
    std::string owner = input.transcript_id.value_or("");
    manager.spawn_with_id(id, std::move(owner), jobs::JobKind::AudioPrep, init_audio_prep_payload(),
                          PrepWork(std::move(input), std::move(gate), platform::rfc3339_utc_now()));
    return json{{"jobId", id}};
}

Result<json> get_audio_prep_job(const jobs::JobManager& manager, const std::string& job_id) {
    auto snapshot = manager.get_snapshot(job_id);
    if (!snapshot || snapshot->kind != jobs::JobKind::AudioPrep) return fail("audio prep job not found: " + job_id);
    return job_snapshot_to_audio_prep_client_json(*snapshot);
}
}  // namespace audio
